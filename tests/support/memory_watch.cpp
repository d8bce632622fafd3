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
    return peak_resident_bytes() - base_;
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

std::int64_t memory_watch::peak_resident_bytes()
{
    // status: "VmHWM:  123456 kB".
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            std::int64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    ADD_FAILURE() << "no VmHWM in /proc/self/status";
    return 0;
}

} // namespace morvek::test
