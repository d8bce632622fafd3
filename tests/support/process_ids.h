#pragma once

#include <cstdint>
#include <fstream>

namespace morvek::test {

// An id that no process can have: one above the highest the system hands out.
inline std::int64_t id_of_no_process()
{
    std::ifstream in("/proc/sys/kernel/pid_max");
    std::int64_t highest = 0;
    in >> highest;
    // The largest limit Linux allows, where the file cannot be read.
    return highest > 0 ? highest + 1 : (std::int64_t{1} << 22) + 1;
}

// The first process runs as long as the system does: it stands for a launcher that runs.
inline constexpr std::int64_t id_of_a_running_process = 1;

} // namespace morvek::test
