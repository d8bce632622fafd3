#include "fuzz/fuzz_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace morvek::fuzz {
namespace {

fuzz_guard* active_guard = nullptr;

std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void save_on_death()
{
    if (active_guard != nullptr) active_guard->save_current_input();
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
    busy_ = true;
}

void fuzz_guard::end()
{
    busy_ = false;
}

void fuzz_guard::save_current_input() noexcept
{
    if (!busy_) return;
    const int file = ::open(artifact_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return;
    std::size_t written = 0;
    while (written < input_.size()) {
        const auto n = ::write(file, input_.data() + written, input_.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(file);
    std::fprintf(stderr, "\nfuzz %s: input %llu saved to %s\n", target_.c_str(),
                 static_cast<unsigned long long>(number_.load()), artifact_.c_str());
}

void fuzz_guard::report(std::string_view what)
{
    std::fprintf(stderr, "\nfuzz %s: FINDING at input %llu: %.*s\n", target_.c_str(),
                 static_cast<unsigned long long>(number_.load()), static_cast<int>(what.size()), what.data());
    save_current_input();
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

void fuzz_guard::watch()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        if (busy_ && now_ms() - started_ > limit_.count()) {
            report("the input ran longer than " + std::to_string(limit_.count()) + " ms");
        }
    }
}

} // namespace morvek::fuzz
