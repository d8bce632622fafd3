/*
 * Checks that wait_after, after the first attempt, turns the server's retry_after into a wait
 * clamped between default_first_wait and default_retry_after_cap. For example, 7s passes through
 * unchanged, while 0s and 3600s land on the two bounds.
 */
#include "core/src/update/download_retry.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <ostream>

namespace {

using namespace std::chrono_literals;
using morvek::core::download_error;
using morvek::core::download_retry;
using morvek::core::make_transfer_error;

// asked is the retry_after the error carries; wait is what wait_after must return.
struct retry_after_row {
    const char* name;
    std::chrono::seconds asked;
    std::chrono::milliseconds wait;
};

void PrintTo(const retry_after_row& row, std::ostream* out) { *out << row.name; }

class download_retry_after : public ::testing::TestWithParam<retry_after_row> {};

TEST_P(download_retry_after, waits_what_the_server_asked_for_up_to_the_cap)
{
    const auto& row = GetParam();
    // A 503 error gets its retry_after set by hand, so only the clamp is under test.
    download_error error = make_transfer_error(QNetworkReply::ServiceUnavailableError, 503);
    error.retry_after = row.asked;
    // The row of seconds::max cannot be converted to milliseconds without overflow, yet must still
    // give the cap.
    EXPECT_EQ(download_retry{}.wait_after(1, error), row.wait);
}

INSTANTIATE_TEST_SUITE_P(
    rows, download_retry_after,
    ::testing::Values(retry_after_row{"below_the_first_wait", 0s, download_retry::default_first_wait},
                      retry_after_row{"between", 7s, 7s},
                      retry_after_row{"above_the_cap", 3600s, download_retry::default_retry_after_cap},
                      // More seconds than milliseconds can count.
                      retry_after_row{"largest_count_of_seconds", std::chrono::seconds::max(),
                                      download_retry::default_retry_after_cap}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
