#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace morvek::test {

// Watches this process's resident memory from a thread of its own, sampling it every few
// milliseconds, and keeps the highest value seen: what a download held at its worst, even when
// it was freed again before the test looks.
class memory_watch {
public:
    memory_watch();
    ~memory_watch();
    memory_watch(const memory_watch&) = delete;
    memory_watch& operator=(const memory_watch&) = delete;

    // The highest resident size seen so far, less the size when the watch began.
    std::int64_t peak_growth() const;

    static std::int64_t resident_bytes();

private:
    std::int64_t base_ = 0;
    std::atomic<std::int64_t> peak_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace morvek::test
