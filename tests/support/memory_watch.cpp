#include "support/memory_watch.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace morvek::test {

memory_watch::memory_watch()
    : base_(resident_bytes())
    , peak_(base_)
{
    thread_ = std::thread([this] {
        while (!stopping_.load()) {
            const std::int64_t now = resident_bytes();
            std::int64_t seen = peak_.load();
            while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

memory_watch::~memory_watch()
{
    stopping_ = true;
    thread_.join();
}

std::int64_t memory_watch::peak_growth() const
{
    const std::int64_t now = resident_bytes();
    return std::max(peak_.load(), now) - base_;
}

std::int64_t memory_watch::resident_bytes()
{
    // statm: total program size, then the resident set, both in pages.
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

} // namespace morvek::test
