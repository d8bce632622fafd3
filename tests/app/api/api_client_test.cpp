// The web API client against the local service over real HTTPS: the key agreement, the wire
// format the server checks, the response codes, the time limit and abandoned requests.

#include "app/src/api/api.h"
#include "support/api_test_support.h"
#include "support/temp_context.h"
#include "support/local_service.h"
#include "support/service_suite.h"
#include "support/log_capture.h"
#include "support/memory_watch.h"
#include "support/wait_bounds.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/crypto/session_crypto.h"
#include "core/src/system/sysinfo.h"
#include "utils/src/text.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using morvek::app::api;
using nlohmann::json;
using code = morvek::app::api::response_code;

// A request that must be answered is given the bound of what must happen; the tests of the time
// limit set a short one for a request the server never answers.
constexpr auto answer_timeout = morvek::test::must_happen_within;
// Twice the time limit above, so that a client that waits past that limit is heard: it reports
// network_error, not the reply.
constexpr int reply_wait_ms = 2 * morvek::test::must_happen_within_ms;

// One reply signal as the test saw it.
struct heard {
    std::string signal;
    int code = 0;
    bool has_record = false;
};

class api_client : public morvek::test::service_suite<> {
protected:
    void SetUp() override
    {
        service_suite::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(setup.context(), nullptr);
        client = std::make_unique<api>(setup.context(), client_limits);
        client->set_request_timeout(answer_timeout);
        listen(*client);
    }

    void TearDown() override
    {
        client.reset();
        service_suite::TearDown();
    }

    void listen(api& source)
    {
        QObject::connect(&source, &api::network_error, [this] { log.push_back({"network_error"}); });
        QObject::connect(&source, &api::received_patch_info, [this](code c, const auto& info) {
            log.push_back({"patch_info", static_cast<int>(c), info.has_value()});
            if (info) last_patch_info = info;
        });
        QObject::connect(&source, &api::received_account_list, [this](code c, const auto& info) {
            log.push_back({"account_list", static_cast<int>(c), info.has_value()});
            if (info) last_account_list = info;
        });
        QObject::connect(&source, &api::received_token, [this](code c, const auto& info) {
            log.push_back({"token", static_cast<int>(c), info.has_value()});
            if (info) last_token = info;
        });
    }

    bool wait_for_signals(std::size_t count, int timeout_ms = reply_wait_ms)
    {
        return QTest::qWaitFor([&] { return log.size() >= count; }, timeout_ms);
    }

    morvek::core::session_crypto& crypto() { return *setup.context()->configuration()->crypto(); }

    std::string install_id() const
    {
        return setup.context()->configuration()->computer_id().toString(QUuid::WithBraces).toStdString();
    }

    // Patch information, then the session is ready.
    void open_session()
    {
        client->request_patch_info();
        ASSERT_TRUE(wait_for_signals(log.size() + 1));
        ASSERT_EQ(log.back().signal, "patch_info");
        ASSERT_EQ(log.back().code, 0);
        ASSERT_TRUE(crypto().is_ready());
    }

    json api_journal() { return service_->journal("api"); }

    static std::string header(const json& record, const std::string& name)
    {
        for (const auto& pair : record["headers"]) {
            if (pair[0] == name) return pair[1];
        }
        return {};
    }


    morvek::core::transfer_limits client_limits;
    morvek::test::temp_context setup;
    std::unique_ptr<api> client;
    std::vector<heard> log;
    std::optional<morvek::app::r_patch_info> last_patch_info;
    std::optional<morvek::app::r_accountlist_info> last_account_list;
    std::optional<morvek::app::r_token_data> last_token;
};

TEST_F(api_client, key_agreement_and_encrypted_values_both_ways)
{
    client->request_patch_info();
    ASSERT_TRUE(wait_for_signals(1));
    ASSERT_EQ(log[0].signal, "patch_info");
    EXPECT_EQ(log[0].code, 0);
    ASSERT_TRUE(last_patch_info.has_value());

    auto journal = api_journal();
    ASSERT_EQ(journal.size(), 1u);
    const auto& patch_record = journal[0];
    EXPECT_EQ(patch_record["errors"], json::array()) << patch_record.dump(2);
    EXPECT_EQ(patch_record["method"], "GET");
    // The server read our public key, and both sides derived the same session: the session id the
    // server issued, encrypted under its key, is the one we now hold.
    const auto der = morvek::core::session_crypto::base64_decode_bytes(crypto().public_key_base64());
    EXPECT_EQ(der.size(), 91u);
    EXPECT_EQ(patch_record["decrypted"]["key_der_hex"], morvek::utils::to_hex(der));
    EXPECT_TRUE(crypto().is_ready());
    EXPECT_EQ(crypto().session_id(), patch_record["issued"]["session_id"].get<std::string>());
    EXPECT_EQ(header(patch_record, "User-Agent"), setup.context()->sysinfo()->user_agent());

    const auto& [servers, notice, summary] = *last_patch_info;
    EXPECT_EQ(servers.size(), 3u);
    EXPECT_EQ(static_cast<int>(notice.first), 1);
    EXPECT_EQ(notice.second, "Welcome to the Quilmar local demo service.\nNothing here is real.");
    EXPECT_EQ(summary.gamedata_rev, "demo-1");
    EXPECT_EQ(summary.launcher_ver, (decltype(summary.launcher_ver){5, 0, 10}));
    ASSERT_NE(summary.launcherdata_filters, nullptr);
    EXPECT_EQ(summary.launcherdata_filters->front().pattern, "^Quilmar-Launcher-005000010/");

    // Launcher to server: the password and install id decrypt on the server's side.
    client->abort_request();
    client->request_account_list("alpha@example.test", "alpha-pass", "Quilmar");
    ASSERT_TRUE(wait_for_signals(2));
    ASSERT_EQ(log[1].signal, "account_list");
    EXPECT_EQ(log[1].code, 0);
    journal = api_journal();
    ASSERT_EQ(journal.size(), 2u);
    const auto& list_record = journal[1];
    EXPECT_EQ(list_record["errors"], json::array()) << list_record.dump(2);
    EXPECT_EQ(list_record["query"], "sess=" + crypto().session_id());
    EXPECT_EQ(list_record["decrypted"]["m_pw"], "alpha-pass");
    EXPECT_EQ(list_record["decrypted"]["u_ck"], install_id());
    EXPECT_EQ(list_record["form"][0], json::array({"m_id", "alpha@example.test"}));
    EXPECT_EQ(list_record["form"][2], json::array({"server", "Quilmar"}));

    // Server to launcher: the game accounts' user ids come encrypted and read back in clear.
    ASSERT_TRUE(last_account_list.has_value());
    const auto& [mid, email, display_name, accounts, characters] = *last_account_list;
    EXPECT_EQ(mid, 1001);
    EXPECT_EQ(display_name, "Alpha");
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(std::get<1>(accounts[0]), "alpha01");
    EXPECT_EQ(std::get<1>(accounts[1]), "alpha02");
    ASSERT_EQ(characters.size(), 2u);
    EXPECT_EQ(std::get<2>(characters[1]), "\xc3\x89lodie");

    // A token: encrypted fields out, encrypted user id and token back.
    client->abort_request();
    client->request_token("master", {{"u_ck", crypto().encrypt_session(install_id())},
                                     {"g_id", crypto().encrypt_session("02000001alpha01")},
                                     {"e_cs", ""},
                                     {"d_cs", ""}});
    ASSERT_TRUE(wait_for_signals(3));
    ASSERT_EQ(log[2].signal, "token");
    EXPECT_EQ(log[2].code, 0);
    journal = api_journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[2]["errors"], json::array()) << journal[2].dump(2);
    ASSERT_TRUE(last_token.has_value());
    EXPECT_EQ(last_token->first, "alpha01");
    EXPECT_EQ(last_token->second, journal[2]["issued"]["token"].get<std::string>());
    EXPECT_EQ(last_token->second.size(), 40u);
}

TEST_F(api_client, refused_login_gives_the_servers_status_without_record)
{
    ASSERT_NO_FATAL_FAILURE(open_session());
    client->abort_request();
    client->request_account_list("alpha@example.test", "wrong", "Quilmar");
    ASSERT_TRUE(wait_for_signals(2));
    EXPECT_EQ(log[1].signal, "account_list");
    EXPECT_EQ(log[1].code, 4);
    EXPECT_FALSE(log[1].has_record);
}

TEST_F(api_client, values_go_out_percent_encoded_in_key_order)
{
    ASSERT_NO_FATAL_FAILURE(open_session());
    client->abort_request();
    client->request_token("game", {{"u_ck", crypto().encrypt_session(install_id())},
                                   {"g_pw", crypto().encrypt_session("pw")},
                                   {"g_id", "a+b/c\nd \xc3\xa9~-._"},
                                   {"e_cs", ""},
                                   {"d_cs", ""}});
    ASSERT_TRUE(wait_for_signals(2));
    const auto journal = api_journal();
    ASSERT_EQ(journal.size(), 2u);
    const auto& record = journal[1];
    EXPECT_EQ(record["errors"], json::array()) << record.dump(2);
    EXPECT_EQ(record["method"], "POST");
    EXPECT_EQ(record["path"], "/launcher/token/game/");
    EXPECT_EQ(record["query"], "sess=" + crypto().session_id());
    EXPECT_EQ(header(record, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(header(record, "User-Agent"), setup.context()->sysinfo()->user_agent());

    const std::string body = record["body"];
    EXPECT_TRUE(body.starts_with("d_cs=&e_cs=&g_id=a%2Bb%2Fc%0Ad%20%C3%A9~-._&g_pw=")) << body;
    std::vector<std::string> names;
    for (const auto& item : record["form"]) names.push_back(item[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"d_cs", "e_cs", "g_id", "g_pw", "u_ck"}));
    EXPECT_EQ(record["decrypted"]["g_pw"], "pw");
    // Base64's line breaks and its "+" and "/" never travel bare.
    EXPECT_EQ(body.find_first_of("+/\n"), std::string::npos) << body;
    EXPECT_NE(body.find("%0A&u_ck="), std::string::npos) << body;

    const std::string query = journal[0]["query"];
    EXPECT_TRUE(query.starts_with("key=")) << query;
    EXPECT_NE(query.find("%0A&ver=5&min=0&patch=10&str=&plat="), std::string::npos) << query;
    EXPECT_TRUE(query.ends_with("&type=standard")) << query;
    EXPECT_EQ(query.find_first_of("+/\n"), std::string::npos) << query;
}

// --- response codes ------------------------------------------------------------------------

struct code_case {
    const char* name;
    json patchinfo_switch;
    int code;
    bool record;
};

class api_response_code : public api_client, public ::testing::WithParamInterface<code_case> {};

TEST_P(api_response_code, patch_information_reply)
{
    const auto& row = GetParam();
    ASSERT_TRUE(service_->set_api_switch("patchinfo", row.patchinfo_switch));
    morvek::test::log_capture program_log;
    client->request_patch_info();
    ASSERT_TRUE(wait_for_signals(1));
    EXPECT_FALSE(program_log.contains("cut off")) << "no reply of these is longer than the ceiling";
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].signal, "patch_info");
    EXPECT_EQ(log[0].code, row.code);
    EXPECT_EQ(log[0].has_record, row.record);
    // Reading the record installs the session, also under code 6.
    EXPECT_EQ(crypto().is_ready(), row.record);
}

std::vector<code_case> code_cases()
{
    std::vector<code_case> rows{
        {"not an object", {{"body", "[5, 0]"}}, -1, false},
        {"not JSON", {{"body", "version 5"}}, -1, false},
        {"empty body", {{"body", ""}}, -1, false},
        {"no version", {{"version", "$absent"}}, -1, false},
        {"version a float", {{"version", 5.0}}, -1, false},
        {"version a text", {{"version", "5"}}, -1, false},
        {"version 6 alone", {{"version", 6}, {"status", "$absent"}, {"drop_member", true}}, 6, false},
        {"version 6 still reads the record", {{"version", 6}, {"status", 3}}, 6, true},
        {"version 4 status 0 is outdated", {{"version", 4}, {"status", 0}}, 6, true},
        {"version 4 status 3", {{"version", 4}, {"status", 3}}, 3, false},
        {"version 5 without status", {{"status", "$absent"}}, -1, false},
        {"version 5 status a float", {{"status", 0.0}}, -1, false},
        {"version 5 status minus 1", {{"status", -1}}, -1, false},
        {"HTTP 500 with a valid body", {{"http_status", 500}}, -1, false},
        {"HTTP 404 with a valid body", {{"http_status", 404}}, -1, false},
        {"HTTP 429 with a valid body", {{"http_status", 429}}, -1, false},
        {"session id of 39 characters", {{"session_id_length", 39}}, 0, false},
        {"session id of 41 characters", {{"session_id_length", 41}}, 0, false},
        {"no session", {{"omit_session", true}}, 0, false},
        {"connection closed without answer", {{"close", true}}, -1, false},
    };
    static const char* const status_names[] = {"version 5 status 0", "version 5 status 1", "version 5 status 2",
                                               "version 5 status 3", "version 5 status 4", "version 5 status 5",
                                               "version 5 status 6", "version 5 status 7", "version 5 status 8"};
    for (int status = 0; status <= 8; ++status) {
        rows.push_back({status_names[status], {{"status", status}}, status, status == 0 || status == 6});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(table, api_response_code, ::testing::ValuesIn(code_cases()),
                         [](const auto& info) { return morvek::test::test_name(info.param.name); });

TEST_F(api_client, account_list_of_a_newer_protocol_is_outdated_without_record)
{
    ASSERT_NO_FATAL_FAILURE(open_session());
    ASSERT_TRUE(service_->set_api_switch("acctlist", {{"version", 6}}));
    client->abort_request();
    client->request_account_list("alpha@example.test", "alpha-pass", "Quilmar");
    ASSERT_TRUE(wait_for_signals(2));
    EXPECT_EQ(log[1].signal, "account_list");
    EXPECT_EQ(log[1].code, 6);
    EXPECT_FALSE(log[1].has_record);
}

// --- replies larger than any reply may be --------------------------------------------------------

struct oversized_reply_row {
    const char* name;
    json switch_value;
};

void PrintTo(const oversized_reply_row& row, std::ostream* out) { *out << row.name; }

class oversized_reply : public api_client, public ::testing::WithParamInterface<oversized_reply_row> {
protected:
    // No limit of the transfer gives up while the server holds the rest of an announced body: a
    // client that awaited it would be ended by the request's time limit and report network_error.
    oversized_reply() { client_limits = morvek::test::patient_transfer_limits(); }
};

TEST_P(oversized_reply, is_cut_off_at_once_as_an_unreadable_reply)
{
    ASSERT_TRUE(service_->set_api_switch("patchinfo", GetParam().switch_value));
    client->request_patch_info();
    ASSERT_TRUE(wait_for_signals(1));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].signal, "patch_info") << "the reply was waited for";
    EXPECT_EQ(log[0].code, -1);
    EXPECT_FALSE(log[0].has_record);
    // An endless body takes as long as its ceiling takes to pass, which no time bound tells; the
    // bytes the server sent tell that it was cut off.
    if (GetParam().switch_value.contains("endless_body")) {
        // The ceiling, and what the sockets on the way hold, went out before the client hung up.
        const auto sent = service_->bodies_sent("/launcher/patchinfo/", 1);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_LT(sent[0], 36 * 1024 * 1024);
    }
}

INSTANTIATE_TEST_SUITE_P(
    table, oversized_reply,
    ::testing::Values(oversized_reply_row{"endless_body", {{"endless_body", true}}},
                      // The reply itself follows, then the connection is held.
                      oversized_reply_row{"content_length_above_4_mib",
                                          {{"content_length", 4 * 1024 * 1024 + 1},
                                           {"hang_ms", morvek::test::held_past_the_bound_ms}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- replies whose framing never ends ------------------------------------------------------------

struct endless_framing_row {
    const char* name;
    const char* framing;
};

void PrintTo(const endless_framing_row& row, std::ostream* out) { *out << row.name; }

class endless_framing : public api_client, public ::testing::WithParamInterface<endless_framing_row> {};

TEST_P(endless_framing, is_an_unreadable_reply_and_memory_stays_bounded)
{
    ASSERT_TRUE(service_->set_api_switch("patchinfo", {{"endless_framing", GetParam().framing}}));
    const morvek::test::memory_watch memory;
    client->request_patch_info();
    // Beyond the request's time limit: a client that waits for the framing's end hears
    // network_error, not the reply.
    const bool heard = wait_for_signals(1);
    const auto peak = memory.peak_growth();
    std::printf("[ peak memory ] %s: %lld MiB\n", GetParam().name, static_cast<long long>(peak >> 20));
    EXPECT_LT(peak, 300 * 1024 * 1024) << "peak growth of resident memory: " << (peak >> 20) << " MiB";
    ASSERT_TRUE(heard);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].signal, "patch_info");
    EXPECT_EQ(log[0].code, -1);
    EXPECT_FALSE(log[0].has_record);
}

INSTANTIATE_TEST_SUITE_P(table, endless_framing,
                         ::testing::Values(endless_framing_row{"chunk_extension", "chunk_extension"},
                                           endless_framing_row{"header_line", "header_line"},
                                           endless_framing_row{"status_line", "status_line"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(api_client, speaks_http_1_1_to_a_server_that_offers_http_2)
{
    // HTTP/2 stays off: its framing would want bounds of its own, so a server's offer of it
    // changes nothing.
    QTemporaryDir work;
    morvek::test::local_service offering(work.path());
    ASSERT_TRUE(offering.start({"--offer-http2"})) << offering.last_error();
    offering.set_env();
    morvek::test::temp_context other;
    api other_client(other.context());
    service_->set_env();
    listen(other_client);
    other_client.set_request_timeout(answer_timeout);
    other_client.request_patch_info();
    ASSERT_TRUE(wait_for_signals(1));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].signal, "patch_info");
    EXPECT_EQ(log[0].code, 0) << "the answer was understood";
    EXPECT_TRUE(log[0].has_record);
}

// --- time limit and abandoned requests ------------------------------------------------------

TEST_F(api_client, no_answer_in_time_is_one_network_error)
{
    client->request_patch_info();
    ASSERT_TRUE(wait_for_signals(1));
    client->abort_request();
    client->request_patch_info();
    ASSERT_TRUE(wait_for_signals(2));
    // The request the server never answers runs out of time once the server has it.
    ASSERT_TRUE(service_->set_api_switch("patchinfo", {{"hang", true}, {"times", 1}}));
    client->set_request_timeout(morvek::test::held_past_the_bound);
    client->abort_request();
    client->request_patch_info();
    ASSERT_TRUE(QTest::qWaitFor([&] { return api_journal().size() >= 3; }, reply_wait_ms));
    morvek::test::api_access::run_out_of_time(*client);
    ASSERT_TRUE(wait_for_signals(3));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].signal, "patch_info");
    EXPECT_EQ(log[1].signal, "patch_info");
    EXPECT_EQ(log[2].signal, "network_error");
    // Nothing follows, neither a second error nor the hung reply once the server lets go: the
    // client is idle again, and the next request's answer is the next signal.
    ASSERT_TRUE(service_->release_waits());
    client->set_request_timeout(answer_timeout);
    client->abort_request();
    client->request_patch_info();
    ASSERT_TRUE(wait_for_signals(4));
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(log[3].signal, "patch_info");
    EXPECT_EQ(log[3].code, 0);
}

TEST_F(api_client, abandoned_reply_never_reaches_the_next_request)
{
    // The service answers A when the test lets it, once A is dropped and as B is sent; it holds B
    // until the test has seen that nothing was heard meanwhile.
    ASSERT_TRUE(service_->set_api_switch("patchinfo", {{"delay_ms", morvek::test::held_past_the_bound_ms}, {"times", 1}}));
    client->request_patch_info();
    ASSERT_TRUE(QTest::qWaitFor([&] { return api_journal().size() >= 1; }, reply_wait_ms));
    client->abort_request();
    ASSERT_TRUE(service_->release_waits());
    ASSERT_TRUE(service_->set_api_switch("*", {{"delay_ms", morvek::test::held_past_the_bound_ms}, {"times", 1}}));
    client->request_patch_info();
    ASSERT_TRUE(QTest::qWaitFor([&] { return api_journal().size() >= 2; }, reply_wait_ms));
    EXPECT_TRUE(log.empty()) << "A's answer was heard";
    ASSERT_TRUE(service_->release_waits());
    ASSERT_TRUE(wait_for_signals(1));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].signal, "patch_info");
    EXPECT_EQ(log[0].code, 0);

    const auto journal = api_journal();
    ASSERT_EQ(journal.size(), 2u);
    ASSERT_EQ(journal[0]["switch"]["key"], "patchinfo");
    ASSERT_EQ(journal[1]["switch"]["key"], "*");
    const std::string first_id = journal[0]["issued"]["session_id"];
    const std::string second_id = journal[1]["issued"]["session_id"];
    ASSERT_NE(first_id, second_id);
    // The session installed is B's: A's reply was never read.
    EXPECT_EQ(crypto().session_id(), second_id);
}

TEST_F(api_client, next_request_from_inside_a_reply_handler_works)
{
    // As the controller does it: a reply handler opens a modal box (a local event loop) or
    // restarts the session, dropping and sending requests while the first handler still runs.
    bool nested_reply_seen = false;
    int handled = 0;
    QObject::connect(client.get(), &api::received_patch_info, [&](code, const auto&) {
        if (++handled != 1) return;
        client->abort_request();
        client->request_patch_info();
        QEventLoop modal;
        QObject::connect(client.get(), &api::received_patch_info, &modal, &QEventLoop::quit);
        QTimer::singleShot(reply_wait_ms, &modal, &QEventLoop::quit);
        modal.exec();
        nested_reply_seen = log.size() >= 2;
    });
    client->request_patch_info();
    ASSERT_TRUE(wait_for_signals(2));
    EXPECT_TRUE(nested_reply_seen);
    EXPECT_EQ(log[0].code, 0);
    EXPECT_EQ(log[1].signal, "patch_info");
    EXPECT_EQ(log[1].code, 0);
    EXPECT_TRUE(log[1].has_record);
    const auto journal = api_journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(crypto().session_id(), journal[1]["issued"]["session_id"].get<std::string>());
}

TEST_F(api_client, time_limit_runs_while_a_reply_handler_is_still_on_the_stack)
{
    bool error_in_handler = false;
    int handled = 0;
    QObject::connect(client.get(), &api::received_patch_info, [&](code, const auto&) {
        if (++handled != 1) return;
        service_->set_api_switch("patchinfo", {{"hang", true}, {"times", 1}});
        client->set_request_timeout(std::chrono::milliseconds(400));
        client->abort_request();
        client->request_patch_info();
        QEventLoop modal;
        QObject::connect(client.get(), &api::network_error, &modal, &QEventLoop::quit);
        QTimer::singleShot(reply_wait_ms, &modal, &QEventLoop::quit);
        modal.exec();
        error_in_handler = !log.empty() && log.back().signal == "network_error";
    });
    client->request_patch_info();
    ASSERT_TRUE(wait_for_signals(2));
    EXPECT_TRUE(error_in_handler);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].signal, "network_error");
}

TEST_F(api_client, destroyed_with_a_request_pending)
{
    ASSERT_TRUE(service_->set_api_switch("patchinfo", {{"hang", true}, {"times", 1}}));
    client->request_patch_info();
    ASSERT_TRUE(QTest::qWaitFor([&] { return api_journal().size() >= 1; }, reply_wait_ms));
    client.reset();
    // The server lets go; whatever the destroyed client still heard of it would come before a
    // later client's answer.
    ASSERT_TRUE(service_->release_waits());
    api next(setup.context(), client_limits);
    next.set_request_timeout(answer_timeout);
    listen(next);
    next.request_patch_info();
    ASSERT_TRUE(wait_for_signals(1));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].signal, "patch_info");
    EXPECT_EQ(log[0].code, 0);
}

} // namespace
