#include "core/src/update/download_retry.h"

#include <algorithm>

namespace morvek::core {

namespace {

// Doubling stops here: a wait that long is no longer patience but a hang.
constexpr std::chrono::milliseconds longest_growing_wait{60'000};

} // namespace

std::chrono::milliseconds download_retry::wait_after(int failed_attempt, const download_error& error) const
{
    using std::chrono::milliseconds;
    milliseconds wait = std::max(first_wait, milliseconds::zero());
    for (int i = 1; i < failed_attempt && wait < longest_growing_wait; ++i) {
        wait = std::min(wait * 2, longest_growing_wait);
    }
    if (error.retry_after) {
        // Bounded in seconds first: a count of seconds need not fit in milliseconds.
        const auto asked = std::chrono::duration_cast<milliseconds>(bounded_retry_after(*error.retry_after));
        wait = std::max(wait, std::min(asked, retry_after_cap));
    }
    return wait;
}

} // namespace morvek::core
