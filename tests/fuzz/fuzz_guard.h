#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace morvek::fuzz {

// Watches the input under test. When it crashes the process (a sanitizer report or a fatal
// signal), runs longer than the limit, or breaks a rule, the input is saved to
// "<folder>/fuzz-<target>-finding.bin" for replaying, and the process ends with a failure.
// One guard per process.
class fuzz_guard {
public:
    fuzz_guard(std::string target, const std::filesystem::path& folder, std::chrono::milliseconds limit);
    ~fuzz_guard();
    fuzz_guard(const fuzz_guard&) = delete;
    fuzz_guard& operator=(const fuzz_guard&) = delete;

    void begin(const std::string& input, std::uint64_t number);
    void end();
    [[noreturn]] void report(std::string_view what);

    // For the crash handlers, which may run on any thread and in a signal handler: only
    // async-signal-safe calls.
    void save_current_input() noexcept;

private:
    void watch();
    bool claim(std::uint64_t running) noexcept;
    [[noreturn]] void wait_for_the_claimant();
    [[noreturn]] void report_claimed(std::string_view what);
    void save_claimed_input() noexcept;

    // The input's number plus one while it runs, 0 between inputs, claimed while the watcher, a
    // crash handler or a broken rule saves the input. Only the claimant reads input_, and begin()
    // writes it only between inputs, so the watcher never reads an input that is being replaced.
    static constexpr std::uint64_t idle = 0;
    static constexpr std::uint64_t claimed = ~std::uint64_t{0};

    std::string target_;
    std::string artifact_;
    std::chrono::milliseconds limit_;
    // The line a save prints, made beforehand: a signal handler can only write(2) it.
    std::string saved_line_start_;
    std::string saved_line_end_;
    std::string input_;
    std::uint64_t number_ = 0;
    std::atomic<std::uint64_t> running_{idle};
    std::atomic<std::int64_t> started_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread watcher_;
};

} // namespace morvek::fuzz
