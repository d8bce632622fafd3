#include "fuzz/fuzz_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace morvek::fuzz {
namespace {

std::atomic<fuzz_guard*> active_guard{nullptr};

void write_all(int file, std::string_view text) noexcept
{
    while (!text.empty()) {
        const auto n = ::write(file, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// std::to_chars promises no more than snprintf does about signal handlers; this does.
std::string_view decimal(std::uint64_t value, std::array<char, 20>& digits) noexcept
{
    std::size_t start = digits.size();
    do {
        digits[--start] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return {digits.data() + start, digits.size() - start};
}

std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void save_on_death()
{
    if (auto* guard = active_guard.load()) guard->save_current_input();
}

#if !defined(__SANITIZE_ADDRESS__)
// Without a sanitizer, the fatal signals save the input and then take their usual course. The
// handler runs on its own stack, so that a stack overflow reaches it too.
void on_fatal_signal(int signal_number)
{
    save_on_death();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void install_signal_handlers()
{
    static std::array<char, 64 * 1024> alternate_stack;
    stack_t stack{};
    stack.ss_sp = alternate_stack.data();
    stack.ss_size = alternate_stack.size();
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_ONSTACK;
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal_number, &action, nullptr);
}
#endif

} // namespace

fuzz_guard::fuzz_guard(std::string target, const std::filesystem::path& folder, std::chrono::milliseconds limit)
    : target_(std::move(target))
    , artifact_((folder / ("fuzz-" + target_ + "-finding.bin")).string())
    , limit_(limit)
    , saved_line_start_("\nfuzz " + target_ + ": input ")
    , saved_line_end_(" saved to " + artifact_ + "\n")
{
    active_guard = this;
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(save_on_death);
#else
    install_signal_handlers();
#endif
    watcher_ = std::thread([this] { watch(); });
}

fuzz_guard::~fuzz_guard()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    active_guard = nullptr;
}

void fuzz_guard::begin(const std::string& input, std::uint64_t number)
{
    input_ = input;
    number_ = number;
    started_ = now_ms();
    running_.store(number + 1, std::memory_order_release);
}

void fuzz_guard::end()
{
    auto running = running_.load();
    if (running == claimed || !running_.compare_exchange_strong(running, idle)) wait_for_the_claimant();
}

bool fuzz_guard::claim(std::uint64_t running) noexcept
{
    return running != idle && running != claimed
           && running_.compare_exchange_strong(running, claimed, std::memory_order_acq_rel);
}

void fuzz_guard::wait_for_the_claimant()
{
    // The claimant saves the input and ends the process; the input must stay as it is until then.
    for (;;) running_.wait(claimed);
}

void fuzz_guard::save_current_input() noexcept
{
    // Claimed already: the watcher or a broken rule is saving this input.
    if (claim(running_.load(std::memory_order_acquire))) save_claimed_input();
}

void fuzz_guard::save_claimed_input() noexcept
{
    const int file = ::open(artifact_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return;
    write_all(file, input_);
    ::close(file);
    std::array<char, 20> digits;
    write_all(STDERR_FILENO, saved_line_start_);
    write_all(STDERR_FILENO, decimal(number_, digits));
    write_all(STDERR_FILENO, saved_line_end_);
}

void fuzz_guard::report(std::string_view what)
{
    if (!claim(running_.load(std::memory_order_acquire))) wait_for_the_claimant();
    report_claimed(what);
}

void fuzz_guard::report_claimed(std::string_view what)
{
    std::fprintf(stderr, "\nfuzz %s: FINDING at input %llu: %.*s\n", target_.c_str(),
                 static_cast<unsigned long long>(number_), static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    save_claimed_input();
    std::_Exit(EXIT_FAILURE);
}

void fuzz_guard::watch()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        const auto running = running_.load(std::memory_order_acquire);
        // A later input may have begun since running was read: its start is later, so it is not
        // taken for the old one, and the claim fails if the old one has ended.
        if (running != idle && running != claimed && now_ms() - started_ > limit_.count() && claim(running)) {
            report_claimed("the input ran longer than " + std::to_string(limit_.count()) + " ms");
        }
    }
}

} // namespace morvek::fuzz
