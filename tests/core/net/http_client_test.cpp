// The HTTPS client against the local service: whom it trusts, and that a transfer it abandons
// never reports.

#include "core/src/net/http_client.h"

#include "support/local_service.h"

#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using morvek::core::http_client;
using morvek::core::http_request;
using morvek::core::http_result;

class http_client_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        work_ = std::make_unique<QTemporaryDir>();
        service_ = std::make_unique<morvek::test::local_service>(work_->path());
        ASSERT_TRUE(service_->start()) << service_->last_error();
    }

    static void TearDownTestSuite()
    {
        morvek::test::local_service::clear_env();
        service_.reset();
        work_.reset();
    }

    void SetUp() override { ASSERT_TRUE(service_->clear_switches()); }
    void TearDown() override { service_->release_waits(); }

    static http_request get(const std::string& resource)
    {
        return http_request{service_->patch_url() + resource, "test", {}, std::nullopt, 1024 * 1024};
    }

    static inline std::unique_ptr<QTemporaryDir> work_;
    static inline std::unique_ptr<morvek::test::local_service> service_;
};

struct trust_row {
    const char* name;
    bool ca_file_named;
    int reply_error;
    int http_status;
};

void PrintTo(const trust_row& row, std::ostream* out) { *out << row.name; }

class http_client_trust : public http_client_test, public ::testing::WithParamInterface<trust_row> {};

TEST_P(http_client_trust, checks_the_certificate_against_the_system_roots_and_the_ca_file)
{
    const auto& row = GetParam();
    morvek::test::local_service::clear_env();
    if (row.ca_file_named) service_->set_env();
    // The roots are read when the client is made.
    http_client client;
    std::optional<http_result> result;
    client.start(get("/missing.qpdb"), [&](http_result done) { result = std::move(done); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20'000));
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().reply_error, row.reply_error);
    EXPECT_EQ(result->error().http_status, row.http_status);
}

INSTANTIATE_TEST_SUITE_P(
    rows, http_client_trust,
    ::testing::Values(
        // The server's answer, a 404, came through: the connection was trusted.
        trust_row{"ca_file_named", true, QNetworkReply::ContentNotFoundError, 404},
        trust_row{"no_ca_file", false, QNetworkReply::SslHandshakeFailedError, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(http_client_test, a_transfer_replaced_or_aborted_never_completes)
{
    service_->set_env();
    ASSERT_TRUE(service_->set_patch_switch("db", {{"hang", true}, {"hang_ms", 60'000}, {"times", 1}}));
    http_client client;
    std::vector<std::string> heard;
    client.start(get("/client.qpdb"), [&](http_result) { heard.push_back("replaced"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_->journal("patch").size() == 1; }, 20'000));
    client.start(get("/missing.qpdb"), [&](http_result) { heard.push_back("second"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.empty(); }, 20'000));

    ASSERT_TRUE(service_->set_patch_switch("db", {{"hang", true}, {"hang_ms", 60'000}, {"times", 1}}));
    client.start(get("/client.qpdb"), [&](http_result) { heard.push_back("aborted"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_->journal("patch").size() == 3; }, 20'000));
    client.abort();
    EXPECT_FALSE(client.busy());
    // The hung replies end now; neither may be heard.
    ASSERT_TRUE(service_->release_waits());
    client.start(get("/missing.qpdb"), [&](http_result) { heard.push_back("last"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() >= 2; }, 20'000));
    EXPECT_EQ(heard, (std::vector<std::string>{"second", "last"}));
}

} // namespace
