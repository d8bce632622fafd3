#pragma once

#include <chrono>
#include <cstdint>

namespace morvek::core {

// When a transfer that is still under way has failed all the same. Tests make them small.
struct transfer_limits {
    // A transfer that receives nothing for this long has stalled.
    static constexpr std::chrono::milliseconds default_stall_limit{30'000};
    // A transfer that receives less than floor bytes of body a second on average over a whole
    // window crawls: a server that sends a byte every few seconds never stalls, and would otherwise
    // hold the update for days without showing progress. Headers and framing are no progress: a
    // server that drips chunk extensions brings nothing to wait for.
    static constexpr std::int64_t default_low_speed_floor = 1024;
    static constexpr std::chrono::milliseconds default_low_speed_window{60'000};

    std::chrono::milliseconds stall_limit = default_stall_limit;
    std::int64_t low_speed_floor = default_low_speed_floor; // bytes a second
    std::chrono::milliseconds low_speed_window = default_low_speed_window;
};

} // namespace morvek::core
