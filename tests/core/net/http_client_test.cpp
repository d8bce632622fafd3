// The HTTPS client against the local service: whom it trusts, where it may go, what a user's
// proxy and an encoding server change, and that a transfer it abandons never reports.

#include "core/src/net/http_client.h"

#include "support/bounded_run.h"
#include "support/log_capture.h"
#include "support/service_suite.h"
#include "support/wait_bounds.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using morvek::core::http_client;
using morvek::core::http_request;
using morvek::core::http_result;

class http_client_test : public morvek::test::service_suite<> {
protected:
    static http_request get(const std::string& resource)
    {
        return http_request{service_->patch_url() + resource, "test", {}, std::nullopt, 1024 * 1024};
    }

    static http_request get_url(const std::string& url, std::int64_t max_bytes = 1024 * 1024)
    {
        return http_request{url, "test", {}, std::nullopt, max_bytes};
    }

    // Runs one transfer to its end. Every transfer here ends on its own (an answer, a refusal or
    // a limit of seconds), so the bound is only there to tell an end from a hang.
    static std::optional<http_result> run(http_request request, morvek::core::transfer_limits limits = {})
    {
        http_client client(limits);
        std::optional<http_result> result;
        client.start(std::move(request), [&](http_result done) { result = std::move(done); });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, morvek::test::must_happen_within_ms)) return std::nullopt;
        return result;
    }

    // Places a resource the patch server serves as a block, and gives its path.
    static std::string place_block(const QByteArray& content)
    {
        static int placed = 0;
        const std::string path = "/blocks/" + std::to_string(++placed) + "0000000000.qpbdata";
        QDir().mkpath(QString::fromStdString(service_->patch_root() + "/blocks"));
        QFile file(QString::fromStdString(service_->patch_root() + path));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return {};
        return path;
    }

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, morvek::test::must_happen_within_ms));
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
    ASSERT_TRUE(service_->set_patch_switch("db", {{"hang", true}, {"hang_ms", morvek::test::held_past_the_bound_ms}, {"times", 1}}));
    http_client client;
    std::vector<std::string> heard;
    client.start(get("/client.qpdb"), [&](http_result) { heard.push_back("replaced"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_->journal("patch").size() == 1; }, morvek::test::must_happen_within_ms));
    client.start(get("/missing.qpdb"), [&](http_result) { heard.push_back("second"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.empty(); }, morvek::test::must_happen_within_ms));

    ASSERT_TRUE(service_->set_patch_switch("db", {{"hang", true}, {"hang_ms", morvek::test::held_past_the_bound_ms}, {"times", 1}}));
    client.start(get("/client.qpdb"), [&](http_result) { heard.push_back("aborted"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_->journal("patch").size() == 3; }, morvek::test::must_happen_within_ms));
    client.abort();
    EXPECT_FALSE(client.busy());
    // The hung replies end now; neither may be heard.
    ASSERT_TRUE(service_->release_waits());
    client.start(get("/missing.qpdb"), [&](http_result) { heard.push_back("last"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() >= 2; }, morvek::test::must_happen_within_ms));
    EXPECT_EQ(heard, (std::vector<std::string>{"second", "last"}));
}

TEST_F(http_client_test, a_client_moved_to_another_thread_takes_its_driver_and_timer_along)
{
    service_->set_env();
    QThread thread;
    thread.start();
    auto client = std::make_unique<http_client>();
    client->moveToThread(&thread);
    std::atomic<int> status = -1;
    QMetaObject::invokeMethod(client.get(), [&, moved = client.get()] {
        moved->start(get("/missing.qpdb"),
                     [&](http_result done) { status = done ? done->status : done.error().http_status; });
    });
    const bool ended = QTest::qWaitFor([&] { return status != -1; }, morvek::test::must_happen_within_ms);
    // Gone on its own thread, where its transfer ran.
    QMetaObject::invokeMethod(client.get(), [&] { client.reset(); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    ASSERT_TRUE(ended) << "the transfer never ran on the client's thread";
    EXPECT_EQ(status, 404);
}

// --- a user's proxy ------------------------------------------------------------------------------

// The variables a user's network sets; each test sets its own and clears them after.
constexpr const char* proxy_variables[] = {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "no_proxy",
                                           "NO_PROXY"};

struct proxy_row {
    const char* name;
    const char* proxy_variable; // set to the service's proxy; nullptr: none
    const char* no_proxy_variable; // set to 127.0.0.1; nullptr: none
    bool proxied_name; // the patch server under the name only the proxy knows, or 127.0.0.1
    const char* host_prefix; // the name's first label, when proxied
    int reply_error;
    int http_status;
    std::size_t tunnels; // CONNECT requests the proxy saw
};

void PrintTo(const proxy_row& row, std::ostream* out) { *out << row.name; }

// Each test sets the proxy it wants; none is left for the next test.
class http_client_proxy_test : public http_client_test {
protected:
    void SetUp() override
    {
        http_client_test::SetUp();
        clear_proxy_variables();
    }
    void TearDown() override
    {
        clear_proxy_variables();
        http_client_test::TearDown();
    }
    static void clear_proxy_variables()
    {
        for (const char* name : proxy_variables) qunsetenv(name);
    }
};

class http_client_proxy : public http_client_proxy_test, public ::testing::WithParamInterface<proxy_row> {};

TEST_P(http_client_proxy, honours_the_proxy_variables_and_checks_the_server_through_the_tunnel)
{
    const auto& row = GetParam();
    service_->set_env();
    if (row.proxy_variable != nullptr) qputenv(row.proxy_variable, QByteArray::fromStdString(service_->proxy_url()));
    if (row.no_proxy_variable != nullptr) qputenv(row.no_proxy_variable, "127.0.0.1");
    std::string url = service_->patch_url() + "/missing.qpdb";
    if (row.proxied_name) {
        url = service_->proxied_patch_url() + "/missing.qpdb";
        url.replace(url.find("patch."), 5, row.host_prefix);
    }
    const auto result = run(get_url(url));
    ASSERT_TRUE(result.has_value()) << "the transfer never ended";
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().reply_error, row.reply_error);
    EXPECT_EQ(result->error().http_status, row.http_status);
    EXPECT_EQ(service_->journal("proxy").size(), row.tunnels);
}

INSTANTIATE_TEST_SUITE_P(
    rows, http_client_proxy,
    ::testing::Values(
        // The server's 404 came back: the proxy reached it and its certificate was trusted.
        proxy_row{"https_proxy", "https_proxy", nullptr, true, "patch", QNetworkReply::ContentNotFoundError, 404, 1},
        proxy_row{"HTTPS_PROXY", "HTTPS_PROXY", nullptr, true, "patch", QNetworkReply::ContentNotFoundError, 404, 1},
        proxy_row{"ALL_PROXY", "ALL_PROXY", nullptr, true, "patch", QNetworkReply::ContentNotFoundError, 404, 1},
        proxy_row{"no_proxy_names_the_server", "https_proxy", "no_proxy", false, "",
                  QNetworkReply::ContentNotFoundError, 404, 0},
        proxy_row{"NO_PROXY_names_the_server", "https_proxy", "NO_PROXY", false, "",
                  QNetworkReply::ContentNotFoundError, 404, 0},
        // Without the proxy the name leads nowhere: the rows above went through it.
        proxy_row{"no_proxy_set", nullptr, nullptr, true, "patch", QNetworkReply::HostNotFoundError, 0, 0},
        // The proxy reaches the server under a name its certificate does not hold.
        proxy_row{"host_name_checked_through_the_tunnel", "https_proxy", nullptr, true, "other",
                  QNetworkReply::SslHandshakeFailedError, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A proxy that answers CONNECT with anything but a success, or that nobody answers for.
struct tunnel_row {
    const char* name;
    int proxy_answer; // 0: nothing listens at the proxy's address
    int reply_error;
    int proxy_status;
    // What the log and the update's message say of it.
    const char* words;
};

void PrintTo(const tunnel_row& row, std::ostream* out) { *out << row.name; }

class http_client_tunnel : public http_client_proxy_test, public ::testing::WithParamInterface<tunnel_row> {
protected:
    static std::string address_nobody_listens_at()
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost)) return {};
        return "http://127.0.0.1:" + std::to_string(server.serverPort());
    }
};

TEST_P(http_client_tunnel, a_refused_tunnel_says_so_with_the_proxy_status)
{
    const auto& row = GetParam();
    service_->set_env();
    const std::string proxy = row.proxy_answer != 0 ? service_->proxy_url() : address_nobody_listens_at();
    ASSERT_FALSE(proxy.empty());
    qputenv("https_proxy", QByteArray::fromStdString(proxy));
    if (row.proxy_answer != 0) {
        ASSERT_TRUE(service_->set_proxy_switch("*", {{"status", row.proxy_answer}}));
    }
    morvek::test::log_capture log;

    const auto result = run(get_url(service_->proxied_patch_url() + "/client.qpdb"));
    ASSERT_TRUE(result.has_value()) << "the transfer never ended";
    ASSERT_FALSE(result->has_value());
    const auto& error = result->error();
    EXPECT_EQ(error.reply_error, row.reply_error);
    EXPECT_EQ(error.proxy_status, row.proxy_status);
    EXPECT_EQ(error.http_status, 0);
    EXPECT_EQ(morvek::core::describe_transfer_error(error), row.words);
    EXPECT_EQ(log.count(std::string("The request did not reach the server: ") + row.words),
              row.proxy_status != 0 ? 1u : 0u);
    EXPECT_TRUE(service_->journal("patch").empty()) << "the request reached the server";
}

INSTANTIATE_TEST_SUITE_P(
    rows, http_client_tunnel,
    ::testing::Values(
        tunnel_row{"forbidden", 403, QNetworkReply::ProxyConnectionRefusedError, 403,
                   "the proxy refused the tunnel with HTTP status 403"},
        tunnel_row{"authentication_required", 407, QNetworkReply::ProxyAuthenticationRequiredError, 407,
                   "proxy authentication required: the proxy refused the tunnel with HTTP status 407"},
        tunnel_row{"bad_gateway", 502, QNetworkReply::UnknownProxyError, 502,
                   "the proxy refused the tunnel with HTTP status 502"},
        tunnel_row{"connection_refused", 0, QNetworkReply::ConnectionRefusedError, 0, "error 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(http_client_proxy_test, a_refusal_whose_body_never_ends_fails_at_once_without_reading_it)
{
    service_->set_env();
    qputenv("https_proxy", QByteArray::fromStdString(service_->proxy_url()));
    // The proxy sends the body until the client goes away or an hour has passed, and no limit of
    // the transfer gives up sooner: only the refusal itself can end the request within the bound.
    // A client that read the body, a byte at a time on the window's thread as libcurl does, would
    // still be reading it long after.
    ASSERT_TRUE(service_->set_proxy_switch("*", {{"status", 407}, {"endless_body", true}}));
    http_client client(morvek::test::patient_transfer_limits());
    std::optional<http_result> result;
    client.start(get_url(service_->proxied_patch_url() + "/client.qpdb"),
                 [&](http_result done) { result = std::move(done); });
    // Held by a watcher too: a client that reads the body may never hand the event loop back.
    morvek::test::finish_here_within(morvek::test::must_happen_within, "the refused request",
                                     [&] { QTest::qWaitFor([&] { return result.has_value(); }, morvek::test::must_happen_within_ms); });
    ASSERT_TRUE(result.has_value()) << "the request waited for the refusal's body";

    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().reply_error, QNetworkReply::ProxyAuthenticationRequiredError);
    EXPECT_EQ(result->error().proxy_status, 407);
}

// --- where a transfer may go ----------------------------------------------------------------------

std::string service_control_url();
std::string service_patch_url();

struct protocol_row {
    const char* name;
    // The URL asked for, or the Location the patch server answers with when redirect is set.
    std::string (*target)(const QTemporaryDir& work);
    bool redirect;
    int reply_error;
    int http_status;
};

void PrintTo(const protocol_row& row, std::ostream* out) { *out << row.name; }

class http_client_protocols : public http_client_test, public ::testing::WithParamInterface<protocol_row> {
public:
    static std::string control_url() { return service_->control_url(); }
    static std::string patch_url() { return service_->patch_url(); }
};

TEST_P(http_client_protocols, go_to_https_only_and_follow_redirects_to_https_only)
{
    const auto& row = GetParam();
    service_->set_env();
    QFile plain(work_->filePath("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly) && plain.write("not for the client\n") > 0);
    plain.close();
    std::string url = row.target(*work_);
    if (row.redirect) {
        ASSERT_TRUE(service_->set_patch_switch("db", {{"redirect", url}, {"times", 1}}));
        url = service_->patch_url() + "/client.qpdb";
    }
    const auto result = run(get_url(url));
    ASSERT_TRUE(result.has_value()) << "the transfer never ended";
    ASSERT_FALSE(result->has_value()) << "brought " << (*result)->body.size() << " bytes";
    EXPECT_EQ(result->error().reply_error, row.reply_error);
    EXPECT_EQ(result->error().http_status, row.http_status);
}

std::string service_control_url() { return http_client_protocols::control_url(); }
std::string service_patch_url() { return http_client_protocols::patch_url(); }

INSTANTIATE_TEST_SUITE_P(
    rows, http_client_protocols,
    ::testing::Values(
        protocol_row{"plain_http", [](const QTemporaryDir&) { return service_control_url() + "/journal"; }, false,
                     QNetworkReply::ProtocolUnknownError, 0},
        protocol_row{"file", [](const QTemporaryDir& work) { return "file://" + work.filePath("plain.txt").toStdString(); },
                     false, QNetworkReply::ProtocolUnknownError, 0},
        protocol_row{"redirect_to_plain_http",
                     [](const QTemporaryDir&) { return service_control_url() + "/journal"; }, true,
                     QNetworkReply::ProtocolUnknownError, 302},
        protocol_row{"redirect_to_file",
                     [](const QTemporaryDir& work) { return "file://" + work.filePath("plain.txt").toStdString(); },
                     true, QNetworkReply::ProtocolUnknownError, 302},
        // Followed: the answer is the 404 of the redirect's target.
        protocol_row{"redirect_to_https", [](const QTemporaryDir&) { return service_patch_url() + "/missing.qpdb"; },
                     true, QNetworkReply::ContentNotFoundError, 404}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(http_client_test, a_refused_option_fails_the_transfer_before_it_opens)
{
    service_->set_env();
    // libcurl refuses a text option this long; sent without it, the request would still go out.
    auto request = get("/missing.qpdb");
    request.user_agent.assign(8'000'001, 'a');
    const auto result = run(std::move(request));
    ASSERT_TRUE(result.has_value()) << "the transfer never ended";
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().reply_error, QNetworkReply::UnknownNetworkError);
    EXPECT_EQ(result->error().http_status, 0);
    EXPECT_TRUE(service_->journal("patch").empty()) << "the request went out";
}

// --- what a reply may bring -------------------------------------------------------------------------

struct encoding_row {
    const char* name;
    const char* encoding;
    bool random_content; // random bytes, or zeros (a bomb once encoded)
    int content_bytes;
    std::int64_t max_bytes;
    bool accepted;
};

void PrintTo(const encoding_row& row, std::ostream* out) { *out << row.name; }

class http_client_encoding : public http_client_test, public ::testing::WithParamInterface<encoding_row> {};

TEST_P(http_client_encoding, compares_the_decoded_body_with_the_ceiling)
{
    const auto& row = GetParam();
    service_->set_env();
    QByteArray content(row.content_bytes, '\0');
    if (row.random_content) {
        std::uint32_t state = 2463534242u;
        for (char& byte : content) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<char>(state & 0xFF);
        }
    }
    const std::string path = place_block(content);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(service_->set_patch_switch(path, {{"content_encoding", row.encoding}}));
    const auto result = run(get_url(service_->patch_url() + path, row.max_bytes));
    ASSERT_TRUE(result.has_value()) << "the transfer never ended";
    if (row.accepted) {
        ASSERT_TRUE(result->has_value()) << "network error " << result->error().reply_error;
        const auto& body = (*result)->body;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(body.data()), static_cast<qsizetype>(body.size())), content);
        // A body of unknown length grows its buffer as it comes; the caller keeps no more than it
        // got (a patch database is held while it is read).
        EXPECT_LE(body.capacity(), body.size() + body.size() / 8);
    } else {
        ASSERT_FALSE(result->has_value());
        EXPECT_TRUE(morvek::core::cut_at_ceiling(result->error()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    rows, http_client_encoding,
    ::testing::Values(
        // Random bytes grow a little when encoded: 64 KiB become more than 64 KiB on the wire.
        encoding_row{"gzip_full_block", "gzip", true, 65536, 65536, true},
        encoding_row{"deflate_full_block", "deflate", true, 65536, 65536, true},
        encoding_row{"gzip_body_past_a_power_of_two", "gzip", true, 5 * 1024 * 1024 + 1, 64 * 1024 * 1024, true},
        encoding_row{"gzip_bomb", "gzip", false, 8 * 1024 * 1024, 65536, false},
        encoding_row{"deflate_bomb", "deflate", false, 8 * 1024 * 1024, 65536, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(http_client_test, framing_past_its_allowance_is_not_a_body_past_its_ceiling)
{
    service_->set_env();
    ASSERT_TRUE(service_->set_patch_switch("db", {{"endless_framing", "chunk_extension"}, {"times", 1}}));
    const auto result = run(get("/client.qpdb"));
    ASSERT_TRUE(result.has_value()) << "the transfer never ended";
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().reply_error, QNetworkReply::UnknownContentError);
    EXPECT_FALSE(morvek::core::cut_at_ceiling(result->error()));
    EXPECT_TRUE(morvek::core::cut_by_framing(result->error()));
}

TEST_F(http_client_test, framing_that_drips_without_a_body_byte_is_too_slow)
{
    service_->set_env();
    // 128 bytes of a chunk extension every 10 ms: far above the floor if framing counted, and
    // nothing at all of a body. Any window cuts it, however late the server's pieces come.
    ASSERT_TRUE(service_->set_patch_switch("db", {{"drip_framing_ms", 10}, {"times", 1}}));
    morvek::core::transfer_limits limits;
    limits.low_speed_floor = 1024;
    limits.low_speed_window = 3s;
    const auto result = run(get("/client.qpdb"), limits);
    ASSERT_TRUE(result.has_value()) << "the transfer never ended";
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().reply_error, morvek::core::too_slow_reply_error);
}

TEST_F(http_client_test, a_retry_after_beyond_any_clock_is_read_without_overflow)
{
    service_->set_env();
    ASSERT_TRUE(service_->set_patch_switch(
        "db", {{"fail", 503}, {"retry_after", "9223372036854775807"}, {"times", 1}}));
    const auto result = run(get("/client.qpdb"));
    ASSERT_TRUE(result.has_value()) << "the transfer never ended";
    ASSERT_FALSE(result->has_value());
    ASSERT_TRUE(result->error().retry_after.has_value());
    // Far more than any wait, yet a figure every clock can hold in milliseconds.
    EXPECT_EQ(*result->error().retry_after, morvek::core::longest_retry_after);
}

} // namespace
