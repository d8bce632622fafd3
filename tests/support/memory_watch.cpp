#include "support/memory_watch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

namespace morvek::test {

memory_watch::memory_watch()
{
    // 5 sets the high-water mark to the present resident size (Linux 4.0 on).
    std::ofstream clear_refs("/proc/self/clear_refs");
    clear_refs << "5";
    clear_refs.close();
    if (!clear_refs) ADD_FAILURE() << "the peak resident size cannot be reset";
    base_ = resident_bytes();
}

std::int64_t memory_watch::peak_growth() const
{
    const auto peak = peak_resident_bytes(getpid());
    if (!peak) ADD_FAILURE() << "no VmHWM in /proc/self/status";
    return peak.value_or(0) - base_;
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

std::optional<std::int64_t> peak_resident_bytes(long long pid)
{
    // status: "VmHWM:  123456 kB".
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            std::int64_t kib = 0;
            if (status >> kib) return kib * 1024;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace morvek::test
