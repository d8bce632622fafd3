// One transfer's rules alone, without the event loop: its handle runs with libcurl's blocking
// perform against the local service, and what it came to is read from the transfer.

#include "core/src/net/http_transfer.h"

#include "support/service_suite.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using morvek::core::http_request;
using morvek::core::http_result;
using morvek::core::http_transfer;
using morvek::core::transfer_cut_t;
using morvek::core::transfer_limits;

// The fixture shares one local service across its tests; service_ is static, which lets the static
// helpers below reach it.
class http_transfer_test : public morvek::test::service_suite<> {
protected:
    static http_request get(const std::string& resource)
    {
        return http_request{service_->patch_url() + resource, "test", {}, std::nullopt, 1024 * 1024};
    }

    // Opens the transfer and runs it to its end on this thread.
    static http_result perform(const http_request& request, const transfer_limits& limits = {})
    {
        const morvek::core::tls_roots roots;
        // open can fail before any request goes out, and that error is passed back unchanged as
        // the result, so callers read one error type either way.
        auto transfer = http_transfer::open(request, limits, roots, http_transfer::clock::now());
        if (!transfer) return std::unexpected(transfer.error());
        // curl_easy_perform runs the whole transfer on this thread and returns libcurl's code, and
        // outcome turns that code into the http_result the tests check.
        return (*transfer)->outcome(curl_easy_perform((*transfer)->easy()));
    }

};

TEST_F(http_transfer_test, keeps_the_rules_without_the_event_loop)
{
    // A 404 ends as a failed result that carries both the HTTP status and Qt's reply error, with
    // cut none because no limit stopped it.
    const auto result = perform(get("/missing.qpdb"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().reply_error, QNetworkReply::ContentNotFoundError);
    EXPECT_EQ(result.error().http_status, 404);
    EXPECT_EQ(result.error().cut, transfer_cut_t::none);
}

TEST_F(http_transfer_test, an_option_refused_leaves_nothing_to_run)
{
    auto request = get("/missing.qpdb");
    // This is one byte past the 8,000,000 bytes libcurl accepts for a string option, so setting
    // the user agent is refused inside open.
    request.user_agent.assign(8'000'001, 'a');
    const morvek::core::tls_roots roots;
    const auto transfer = http_transfer::open(request, {}, roots, http_transfer::clock::now());
    ASSERT_FALSE(transfer.has_value());
    EXPECT_EQ(transfer.error().cut, transfer_cut_t::never_started);
    // The empty patch journal shows that no request reached the service.
    EXPECT_TRUE(service_->journal("patch").empty());
}

TEST_F(http_transfer_test, framing_past_its_allowance_is_cut_as_framing)
{
    ASSERT_TRUE(service_->set_patch_switch("db", {{"endless_framing", "chunk_extension"}, {"times", 1}}));
    const auto result = perform(get("/client.qpdb"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().reply_error, QNetworkReply::UnknownContentError);
    EXPECT_EQ(result.error().cut, transfer_cut_t::framing_allowance);
}

TEST_F(http_transfer_test, framing_that_drips_is_no_progress)
{
    ASSERT_TRUE(service_->set_patch_switch("db", {{"drip_framing_ms", 10}, {"times", 1}}));
    transfer_limits limits;
    // With a 3 s low-speed window, framing bytes arriving every 10 ms still count as no progress,
    // so the transfer ends as too slow.
    limits.low_speed_window = 3s;
    const auto result = perform(get("/client.qpdb"), limits);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().reply_error, morvek::core::too_slow_reply_error);
}

} // namespace
