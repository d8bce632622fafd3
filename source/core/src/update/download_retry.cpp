#include "core/src/update/download_retry.h"

#include <algorithm>

namespace morvek::core {

namespace {

// Doubling stops here: a wait that long is no longer patience but a hang.
constexpr std::chrono::milliseconds longest_growing_wait{60'000};

} // namespace

std::chrono::milliseconds download_retry::wait_after(int failed_attempt, const download_error& error) const
{
    std::chrono::milliseconds wait = std::max(first_wait, std::chrono::milliseconds::zero());
    for (int i = 1; i < failed_attempt && wait < longest_growing_wait; ++i) wait *= 2;
    wait = std::min(wait, std::max(longest_growing_wait, first_wait));
    if (error.retry_after) {
        const auto asked = std::chrono::duration_cast<std::chrono::milliseconds>(*error.retry_after);
        wait = std::max(wait, std::min(std::max(asked, std::chrono::milliseconds::zero()), retry_after_cap));
    }
    return wait;
}

} // namespace morvek::core
