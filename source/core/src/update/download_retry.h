#pragma once

#include "core/src/update/downloader.h"

#include <chrono>

namespace morvek::core {

// How often a failed download is tried and how long its worker waits before each new attempt. A
// server that is busy or restarting for a moment must not end the whole update, and a crowd of
// launchers must not hammer it while it recovers: the waits grow from the first one, and a
// server's Retry-After is honoured, but never for longer than the cap.
struct download_retry {
    static constexpr int default_attempts = 4;
    static constexpr std::chrono::milliseconds default_first_wait{1'000};
    static constexpr std::chrono::milliseconds default_retry_after_cap{30'000};

    int attempts = default_attempts;
    std::chrono::milliseconds first_wait = default_first_wait;
    std::chrono::milliseconds retry_after_cap = default_retry_after_cap;

    // The wait before the attempt that follows failed_attempt (1 for the first attempt): the first
    // wait doubled for each earlier failure (up to a minute), or what the server asked for, no
    // more than the cap, when that is longer.
    std::chrono::milliseconds wait_after(int failed_attempt, const download_error& error) const;
};

} // namespace morvek::core
