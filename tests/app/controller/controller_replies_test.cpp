// How the controller answers each reply of the three web API requests, against the local service
// over real HTTPS: the page, message or modal box the player sees, where the machine goes and the
// request that follows.

#include "controller_fixture.h"
#include "support/api_test_support.h"

#include "core/src/account/account_list.h"
#include "core/src/config/component_version.h"
#include "core/src/patch_info/patch_info.h"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace {

using morvek::core::patch_info::online_status;
using morvek::core::patch_info::server_type;
using morvek::test::shown_message;
using nlohmann::json;

// Each test sets how the local service will answer one web API request (patchinfo, acctlist or
// token), brings the controller to the point where it sends that request, triggers it, and checks
// where the controller ends up. A reply_row pairs that service switch with the expected outcome
// and the text the player should see. The parametrized suites hand each row to expect_outcome,
// which checks the state, the message, the modal boxes and the exact list of API requests the
// service journaled. SetUp records every server status the controller publishes, so tests can
// compare that list afterwards. Order matters throughout: switches are set and the journal is
// cleared before the trigger, so the journal holds only the requests that follow it.
const std::string patch_info_failed = "Unable to download patch info.\nPlease try again later.";
const std::string outdated_text =
    "Your version of Quilmar Launcher is outdated and an attempt to automatically update it failed.\n\nYou should "
    "reinstall or manually update it.";

// Builds the network-error text for a code; for example, code 2 gives a message ending in "Error
// code: 2.".
std::string connection_failed(int code)
{
    return "There was an error during the connection to the server.\nError code: " + std::to_string(code) + ".";
}

// Builds the maintenance text for a code; the invalid-reply rows pass -1, so the text ends in
// "Error code: -1.".
std::string service_unavailable(int code)
{
    return "Connection error.\nTry again in some minutes or check your internte connection.\n\nError code: " +
           std::to_string(code) + ".";
}

// What a reply leads to.
enum class outcome {
    maintenance,   // "Error" with "Ok", notice set, no further request
    outdated,      // the "Outdated" status message, no further request
    network_error, // "Error" with "Retry" and "Cancel", no further request
    login_box,     // a modal "Login error" box, then the patch information again
    restart,       // the patch information again, no box
};

// One table row: the name also becomes the gtest parameter name, reply_switch is handed to the
// service as-is, and text stays empty for restart, where nothing is shown.
struct reply_row {
    std::string name;
    // JSON the service reads as reply overrides, such as status, http_status, omit_session,
    // drop_member, version, body, token_length, set, hang, times and delay_ms.
    json reply_switch;
    outcome result;
    std::string text; // the message's or box's text
};

// Lets gtest print a failing row by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const reply_row& row)
{
    return out << row.name;
}

// gtest accepts only letters, digits and underscores in parameter names, so the free-text row name
// goes through test_name first.
std::string row_name(const ::testing::TestParamInfo<reply_row>& info)
{
    return morvek::test::test_name(info.param.name);
}

class controller_replies : public morvek::test::controller_test {
protected:
    void SetUp() override
    {
        controller_test::SetUp();
        // Connected before any test calls start, so the first publication is captured too;
        // published only grows and is never cleared during a test.
        QObject::connect(controller.get(), &morvek::app::app_controller::signal_server_status,
                         [this](server_type id, online_status status) { published.emplace_back(id, status); });
    }

    // The machine, the page and the requests after a reply whose request was the last one sent.
    void expect_outcome(const reply_row& row, const std::vector<std::string>& requests_before)
    {
        // Copied so that login_box and restart can append the patchinfo request they cause without
        // changing the caller's list.
        auto requests = requests_before;
        switch (row.result) {
        case outcome::maintenance:
            // A fatal assertion here returns only from this helper, which is why every caller
            // wraps the call in ASSERT_NO_FATAL_FAILURE.
            ASSERT_TRUE(wait_for_state("state_maintenance")) << "stuck in " << state();
            EXPECT_TRUE(wait_for_message({"Error", row.text, {"Ok"}})) << message().value_or(shown_message{});
            EXPECT_EQ(controller->notice_text(), row.text);
            EXPECT_EQ(controller->notice_mode().value(), 1u);
            // Maintenance resets every server to undetermined and clears every expected component
            // version, so a stale summary from earlier cannot linger.
            for (const auto& [type, status] : controller->server_status()) EXPECT_EQ(status, online_status::undetermined);
            for (const auto& [type, version] : controller->context()->component_versions()) {
                EXPECT_FALSE(version->expected().has_value()) << version->name();
            }
            // With the account panel disabled, the player cannot start a sign-in from maintenance.
            EXPECT_FALSE(controller->panels().account_stack->isEnabled());
            break;
        case outcome::outdated:
            ASSERT_TRUE(wait_for_state("state_outdated")) << "stuck in " << state();
            EXPECT_TRUE(wait_for_message({"Outdated", outdated_text, {}})) << message().value_or(shown_message{});
            EXPECT_EQ(controller->notice_text(), "Your Quilmar Launcher is outdated.");
            EXPECT_FALSE(controller->panels().account_stack->isEnabled());
            break;
        case outcome::network_error:
            ASSERT_TRUE(wait_for_state("state_network_error")) << "stuck in " << state();
            EXPECT_TRUE(wait_for_message({"Error", row.text, {"Retry", "Cancel"}})) << message().value_or(shown_message{});
            break;
        case outcome::login_box:
        // Both outcomes restart from the patch information, so the wait is for exactly one more
        // request than was sent before the reply.
        case outcome::restart:
            requests.push_back("patchinfo");
            EXPECT_TRUE(wait_for_api_requests(requests.size()));
            break;
        }
        // Boxes are checked for every outcome: only login_box may show one, and it must be a
        // single critical box with an "OK" button.
        if (row.result == outcome::login_box) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0], (shown_message{"Login error", row.text, {"OK"}}));
            EXPECT_TRUE(boxes.critical[0]);
        } else {
            EXPECT_EQ(boxes.boxes.size(), 0u);
        }
        // Once the outcome is in place, nothing more is asked of the service.
        EXPECT_TRUE(wait_for_requests_to_settle());
        // Exact equality, so any extra request, such as an automatic retry, fails the test.
        EXPECT_EQ(api_requests(), requests);
        // Every journal record must have an empty errors array, meaning the service found nothing
        // wrong in any request the controller sent.
        for (const auto& record : service->journal("api")) EXPECT_EQ(record["errors"], json::array()) << record.dump();
    }

    // Each server status signal in emission order, as (server, status) pairs.
    std::vector<std::pair<server_type, online_status>> published;
    // Records the modal boxes shown; boxes and critical are indexed alike, so critical[0] belongs
    // to boxes[0].
    morvek::test::modal_box_watch boxes;
};

// --- patch information ----------------------------------------------------------------------------

class controller_patch_info_reply : public controller_replies,
                                    public ::testing::WithParamInterface<reply_row> {};

TEST_P(controller_patch_info_reply, leads_where_its_code_says)
{
    const auto& row = GetParam();
    // Set before start, so the very first patchinfo request already gets the overridden reply.
    ASSERT_TRUE(service->set_api_switch("patchinfo", row.reply_switch));
    start();
    ASSERT_NO_FATAL_FAILURE(expect_outcome(row, {"patchinfo"}));
    // An empty patch journal shows that no file was fetched: none of these replies starts an
    // update.
    EXPECT_EQ(service->journal("patch").size(), 0u) << "no update was started";
    // Every server is published once, and as unknown: the maintenance reset came first.
    ASSERT_EQ(published.size(), 3u);
    for (const auto& [type, status] : published) EXPECT_EQ(status, online_status::undetermined);
}

// The first four rows (status 3, HTTP 500, no session, no patch information) end in maintenance
// with the download-failure text. The last three end outdated, and "version 4 with status 0" shows
// that the version alone leads there even when the status is 0.
INSTANTIATE_TEST_SUITE_P(
    rows, controller_patch_info_reply,
    ::testing::Values(reply_row{"status 3", {{"status", 3}}, outcome::maintenance, patch_info_failed},
                      reply_row{"HTTP 500", {{"http_status", 500}}, outcome::maintenance, patch_info_failed},
                      reply_row{"no session", {{"omit_session", true}}, outcome::maintenance, patch_info_failed},
                      reply_row{"no patch information", {{"drop_member", true}}, outcome::maintenance,
                                patch_info_failed},
                      reply_row{"status 6", {{"status", 6}}, outcome::outdated, outdated_text},
                      reply_row{"version 6", {{"version", 6}}, outcome::outdated, outdated_text},
                      reply_row{"version 4 with status 0", {{"version", 4}, {"status", 0}}, outcome::outdated,
                                outdated_text}),
    row_name);

TEST_F(controller_replies, patch_information_publishes_the_servers_and_the_notice_then_updates)
{
    // Servers are keyed "0" to "2"; status 0 is published as online and status 1 as offline, as
    // the comparison below checks.
    json servers = {{"0", {{"name", "Login server"}, {"status", 0}}},
                    {"1", {{"name", "Char server"}, {"status", 1}}},
                    {"2", {{"name", "Map server"}, {"status", 0}}}};
    ASSERT_TRUE(service->set_data({{"servers", servers}}));
    std::vector<std::string> notices;
    QObject::connect(controller.get(), &morvek::app::app_controller::signal_server_notice,
                     [&notices](auto, const std::string& text) { notices.push_back(text); });
    start();
    ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state();
    // The data changes only after the login state is reached. published still shows the first
    // values, and it holds exactly three entries, so the controller read the servers once and did
    // not ask again.
    ASSERT_TRUE(service->set_data({{"servers", {{"0", {{"name", "Login server"}, {"status", 0}}},
                                                {"1", {{"name", "Char server"}, {"status", 0}}},
                                                {"2", {{"name", "Map server"}, {"status", 0}}}}}}));

    EXPECT_EQ(published, (std::vector<std::pair<server_type, online_status>>{
                             {server_type::login_server, online_status::online},
                             {server_type::char_server, online_status::offline},
                             {server_type::map_server, online_status::online}}));
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.front(), "Welcome to the Quilmar local demo service.\nNothing here is real.");
    EXPECT_EQ(controller->notice_mode().value(), 1u);
    // The whole start-up, update included, takes a single API request.
    EXPECT_EQ(api_requests(), std::vector<std::string>{"patchinfo"});
    EXPECT_GT(service->journal("patch").size(), 0u) << "the update ran";
    // The login form is offered on the home page.
    EXPECT_TRUE(controller->panels().account_stack->isEnabled());
    EXPECT_TRUE(controller->panels().login_form->isEnabled());
    EXPECT_EQ(controller->panels().account_stack->currentWidget(), controller->panels().login_form.data());
    EXPECT_FALSE(controller->panels().guest_form->isEnabled());
    EXPECT_TRUE(wait_for_no_message());
    const auto& versions = controller->context()->component_versions();
    // current() holds the revisions reached after the update, while the launcher's expected()
    // holds the version the patch information named.
    EXPECT_EQ(versions.at(morvek::core::patch_info::client_component_type::game_data)->current(), "c1");
    EXPECT_EQ(versions.at(morvek::core::patch_info::client_component_type::libraries)->current(), "l1");
    EXPECT_EQ(versions.at(morvek::core::patch_info::client_component_type::launcher)->expected(), "5.0.10");
}

// --- account list ---------------------------------------------------------------------------------

// The account list and token replies mean the same for every code; only the refusal text (4 and 5)
// and how the service is made to answer "no valid reply" differ.
std::vector<reply_row> failure_rows(const std::function<std::string(int)>& refused, const json& invalid_reply)
{
    // Codes 0 (made by dropping the record), 1 and 2 end as network errors with the connection
    // text. Codes 3 and 8 and the invalid reply, counted as -1, end in maintenance. Codes 4 and 5
    // show the refusal box, 6 goes outdated and 7 restarts silently.
    return {
        reply_row{"0 without a record", {{"drop_member", true}}, outcome::network_error, connection_failed(0)},
        reply_row{"1", {{"status", 1}}, outcome::network_error, connection_failed(1)},
        reply_row{"2", {{"status", 2}}, outcome::network_error, connection_failed(2)},
        reply_row{"3", {{"status", 3}}, outcome::maintenance, service_unavailable(3)},
        reply_row{"4", {{"status", 4}}, outcome::login_box, refused(4)},
        reply_row{"5", {{"status", 5}}, outcome::login_box, refused(5)},
        reply_row{"6", {{"status", 6}}, outcome::outdated, outdated_text},
        reply_row{"7", {{"status", 7}}, outcome::restart, ""},
        reply_row{"8", {{"status", 8}}, outcome::maintenance, service_unavailable(8)},
        reply_row{"minus 1", invalid_reply, outcome::maintenance, service_unavailable(-1)},
    };
}

// The refusal text carries the code, for example "Error code: 4", and the invalid reply is an HTML
// body in place of the expected answer.
std::vector<reply_row> account_list_rows()
{
    return failure_rows(
        [](int code) {
            return "The Master Account email or password you entered was not recognized.\nPlease check your "
                   "account details and try again.\nError code: " +
                   std::to_string(code);
        },
        {{"body", "<html>busy</html>"}});
}

// The refusal text carries no code, and an HTTP 502 stands for the invalid reply.
std::vector<reply_row> token_rows()
{
    auto rows = failure_rows(
        [](int) {
            return std::string("There was a problem validating your Game Account.\nPlease check your account "
                               "details and try again.");
        },
        {{"http_status", 502}});
    // A 39-byte token is refused like a reply without a record: a network error with code 0.
    rows.push_back({"short token", {{"token_length", 39}}, outcome::network_error, connection_failed(0)});
    return rows;
}

class controller_account_list_reply : public controller_replies,
                                      public ::testing::WithParamInterface<reply_row> {};

TEST_P(controller_account_list_reply, leads_where_its_code_says)
{
    const auto& row = GetParam();
    // The switch is set only after login is reached, so the start-up patchinfo reply is
    // unaffected; clearing the journal leaves only the acctlist request and what follows it.
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    ASSERT_TRUE(service->set_api_switch("acctlist", row.reply_switch));
    ASSERT_TRUE(service->clear_journal());
    Q_EMIT controller->fsm_req_account_list("alpha@example.test", "alpha-pass", "Quilmar Online");
    ASSERT_NO_FATAL_FAILURE(expect_outcome(row, {"acctlist"}));
    // No failure row leaves anyone signed in.
    EXPECT_FALSE(controller->context()->account_list()->logged_in());
}

INSTANTIATE_TEST_SUITE_P(rows, controller_account_list_reply, ::testing::ValuesIn(account_list_rows()),
                         row_name);

TEST_F(controller_replies, account_list_fills_the_lists_and_shows_the_account_panel)
{
    std::vector<morvek::core::account_list::GameID> listed;
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    // Connected after start_to_login, so listed holds only the accounts from this sign-in.
    QObject::connect(controller->context()->account_list(), &morvek::core::account_list::updated_accounts,
                     [&listed](const auto& accounts) { listed = accounts; });
    Q_EMIT controller->fsm_req_account_list("alpha@example.test", "alpha-pass", "Quilmar Online");
    ASSERT_TRUE(wait_for_state("state_account_list")) << "stuck in " << state();

    const auto* accounts = controller->context()->account_list();
    EXPECT_TRUE(accounts->logged_in());
    EXPECT_EQ(accounts->email(), "alpha@example.test");
    EXPECT_EQ(accounts->display_name(), "Alpha");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].uid, "alpha01");
    EXPECT_EQ(listed[1].state, 7);
    ASSERT_EQ(accounts->characters().size(), 2u);
    // The multibyte UTF-8 bytes of the character name come through unchanged.
    EXPECT_EQ(accounts->characters()[1].name, "\xc3\x89lodie");

    const auto& ui = controller->panels();
    // Both stacks fade to their new pages.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ui.account_stack->currentWidget() == static_cast<QWidget*>(ui.account_info.data()); }, morvek::test::reply_wait_ms));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ui.list_stack->currentWidget() == static_cast<QWidget*>(ui.list_tabs.data()); }, morvek::test::reply_wait_ms));
    EXPECT_TRUE(ui.account_stack->isEnabled());
    EXPECT_FALSE(ui.login_form->isEnabled());
    EXPECT_TRUE(ui.guest_form->isEnabled());
    EXPECT_EQ(boxes.boxes.size(), 0u);

    // Logging out offers the login form again, with nobody signed in.
    Q_EMIT controller->fsm_logout();
    // Checked at once without waiting, so the logout transition happens within the emit.
    EXPECT_EQ(state(), "state_login");
    EXPECT_FALSE(accounts->logged_in());
    EXPECT_TRUE(ui.login_form->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ui.account_stack->currentWidget() == static_cast<QWidget*>(ui.login_form.data()); }, morvek::test::reply_wait_ms));
}

TEST_F(controller_replies, wrong_password_shows_the_box_and_starts_again_from_the_patch_information)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    ASSERT_TRUE(service->clear_journal());
    Q_EMIT controller->fsm_req_account_list("alpha@example.test", "not-the-password", "Quilmar Online");
    // Two requests are expected: acctlist, refused, then patchinfo as the restart.
    ASSERT_TRUE(wait_for_api_requests(2));
    ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Login error");
    EXPECT_EQ(api_requests(), (std::vector<std::string>{"acctlist", "patchinfo"}));
    const auto journal = service->journal("api");
    // The journal records the decrypted password field, showing that the wrong password was the
    // one sent.
    EXPECT_EQ(journal[0]["decrypted"]["m_pw"], "not-the-password");
    // The restart's patchinfo reply issues a session id different from the one used by the refused
    // acctlist request.
    EXPECT_NE(journal[1]["issued"]["session_id"], journal[0]["session_id"]) << "a new session";
}

// A reply that does not come in time is a network error; "Retry" fetches the patch information
// anew and "Cancel" settles in maintenance without another box.
TEST_F(controller_replies, silence_then_retry_then_cancel)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    // The timeout is set beyond the test's bound and run_out_of_time then forces it, so the test
    // never waits out a real timeout.
    controller->web_api()->set_request_timeout(morvek::test::held_past_the_bound);
    ASSERT_TRUE(service->set_api_switch("acctlist", {{"hang", true}}));
    ASSERT_TRUE(service->clear_journal());
    Q_EMIT controller->fsm_req_account_list("alpha@example.test", "alpha-pass", "Quilmar Online");
    ASSERT_TRUE(wait_for_api_requests(1));
    morvek::test::api_access::run_out_of_time(*controller->web_api());
    ASSERT_TRUE(wait_for_state("state_network_error")) << "stuck in " << state();
    ASSERT_TRUE(wait_for_message({"Error", "Unable to connect to the server.", {"Retry", "Cancel"}}))
        << message().value_or(shown_message{});

    // Set before clicking, so the fresh patchinfo request hangs too and can be timed out the same
    // way.
    ASSERT_TRUE(service->set_api_switch("patchinfo", {{"hang", true}}));
    ASSERT_TRUE(click("Retry"));
    // Retry moves to the patch-information state at once, before any reply arrives.
    EXPECT_EQ(state(), "state_fetch_patch_info");
    ASSERT_TRUE(wait_for_api_requests(2));
    morvek::test::api_access::run_out_of_time(*controller->web_api());
    ASSERT_TRUE(wait_for_state("state_network_error")) << "the patch information timed out as well";
    ASSERT_TRUE(wait_for_message({"Error", "Unable to connect to the server.", {"Retry", "Cancel"}}));
    EXPECT_EQ(api_requests(), (std::vector<std::string>{"acctlist", "patchinfo"}));

    ASSERT_TRUE(click("Cancel"));
    EXPECT_EQ(state(), "state_maintenance");
    // Cancel leaves the short "Connection error." notice rather than either full message text.
    EXPECT_EQ(controller->notice_text(), "Connection error.");
    EXPECT_TRUE(wait_for_no_message()) << message().value_or(shown_message{});
    EXPECT_EQ(boxes.boxes.size(), 0u);
}

// --- token ----------------------------------------------------------------------------------------

class controller_token_reply : public controller_replies, public ::testing::WithParamInterface<reply_row> {};

TEST_P(controller_token_reply, leads_where_its_code_says)
{
    const auto& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_to_account_list());
    ASSERT_TRUE(service->set_api_switch("token", row.reply_switch));
    ASSERT_TRUE(service->clear_journal());
    // Asks for the master token of this account; the state changes at once and the account panel
    // stays disabled while the request is out.
    controller->context()->account_list()->play_account(2000001);
    EXPECT_EQ(state(), "state_req_token_master");
    EXPECT_FALSE(controller->panels().account_stack->isEnabled());
    ASSERT_NO_FATAL_FAILURE(expect_outcome(row, {"token"}));
    // The machine is still running after each failure row.
    EXPECT_TRUE(controller->machine()->isRunning()) << "only a token ends the run";
}

INSTANTIATE_TEST_SUITE_P(rows, controller_token_reply, ::testing::ValuesIn(token_rows()), row_name);

TEST_F(controller_replies, a_guest_token_request_comes_only_from_the_account_list)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    ASSERT_TRUE(service->clear_journal());
    // Sent from the login state, this signal is ignored: no transition and no request.
    Q_EMIT controller->fsm_req_token_guest("beta01", "beta01-pass");
    EXPECT_EQ(state(), "state_login");
    EXPECT_TRUE(wait_for_requests_to_settle());
    EXPECT_EQ(api_requests(), std::vector<std::string>{});
}

// A rescan taken while the patch information is still out drops that request: its late reply
// must not turn the update into maintenance.
TEST_F(controller_replies, rescan_during_the_patch_information_drops_its_request)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    // The acctlist reply with status 7, applied once, makes the controller fetch the patch
    // information again; that fetch's status-3 reply would mean maintenance.
    ASSERT_TRUE(service->set_api_switch("acctlist", {{"status", 7}, {"times", 1}}));
    // The service answers the patch information, and the update's first database, only when the
    // test lets them go: after the rescan, while the update runs.
    ASSERT_TRUE(service->set_api_switch("patchinfo", {{"status", 3}, {"delay_ms", morvek::test::held_past_the_bound_ms}}));
    // Holding the first database fetch keeps the update running while the patchinfo reply is let
    // go.
    ASSERT_TRUE(service->set_patch_switch("db", {{"delay_ms", morvek::test::held_past_the_bound_ms}, {"times", 1}}));
    ASSERT_TRUE(service->clear_journal());
    Q_EMIT controller->fsm_req_account_list("alpha@example.test", "alpha-pass", "Quilmar Online");
    ASSERT_TRUE(wait_for_state("state_fetch_patch_info"));
    ASSERT_TRUE(wait_for_api_requests(2));

    // The rescan starts the client update straight away and drops the patchinfo request still
    // waiting for its reply.
    controller->rescan_client();
    EXPECT_EQ(state(), "state_client_update");
    // Waiting until the update has asked for its first file makes sure the rescan is in effect
    // before the held replies come in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service->journal("patch").empty(); }, morvek::test::reply_wait_ms));
    // The status-3 patchinfo reply now arrives, but it is dropped, so the update ends at login
    // rather than in maintenance.
    ASSERT_TRUE(service->release_waits());
    ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state();
    EXPECT_EQ(api_requests(), (std::vector<std::string>{"acctlist", "patchinfo"}));
    const auto journal = service->journal("api");
    // The service did answer the dropped request, with HTTP 200 and status 3, so its reply must
    // have reached the controller.
    EXPECT_EQ(journal[1]["status"], 200);
    EXPECT_EQ(journal[1]["reply"]["status"], 3) << "the reply that was dropped";
    EXPECT_TRUE(wait_for_no_message()) << message().value_or(shown_message{});
}

TEST_F(controller_replies, rescan_before_any_update_does_nothing)
{
    ASSERT_TRUE(service->set_api_switch("patchinfo", {{"hang", true}}));
    start();
    ASSERT_TRUE(wait_for_api_requests(1));
    ASSERT_EQ(state(), "state_fetch_patch_info");
    // While the first patchinfo request is still out, a rescan changes nothing.
    controller->rescan_client();
    EXPECT_EQ(state(), "state_fetch_patch_info");
}

// --- a version no update can be checked against ----------------------------------------------------

// A revision or a launcher version longer than any names nothing the update could be checked
// against: the patch information is malformed as a whole, and leads where any malformed one does
// rather than to an update against a summary the server never sent.
INSTANTIATE_TEST_SUITE_P(
    versions_too_long, controller_patch_info_reply,
    ::testing::Values(
        reply_row{"launcher version of 65 bytes",
                  {{"set", {{"patchinfo.clientversion.launcher_ver", std::string(59, '0') + "5.0.10"}}}},
                  outcome::maintenance, patch_info_failed},
        reply_row{"game data revision of 129 bytes",
                  {{"set", {{"patchinfo.clientversion.gamedata_rev", std::string(129, 'c')}}}}, outcome::maintenance,
                  patch_info_failed},
        reply_row{"launcher data revision of 129 bytes",
                  {{"set", {{"patchinfo.clientversion.launcherdata_rev", std::string(129, 'l')}}}},
                  outcome::maintenance, patch_info_failed}),
    row_name);

// --- texts that are only shown ----------------------------------------------------------------------

// Names longer than a line of the panel or the list can show are shown cut, not taken for a broken
// reply, and a sex is its first character: the sign-in goes on.
TEST_F(controller_replies, long_names_are_cut_and_the_sign_in_goes_on)
{
    // Each character is three UTF-8 bytes, so the name is 258 bytes; the expected 255-byte cut is
    // exactly 85 whole characters.
    std::string display_name; // 86 characters of three bytes
    for (int i = 0; i < 86; ++i) display_name += "\xe5\x90\x8d";
    // 257 bytes, sent base64-encoded as the reply carries names; it is expected back cut to 256.
    const std::string character_name(257, 'n');
    const json character = {{"aid", 2000001},
                            {"cid", 150001},
                            {"name", QByteArray::fromStdString(character_name).toBase64().toStdString()},
                            {"sex", "Female, or Male?!"}};
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    ASSERT_TRUE(service->set_api_switch("acctlist", {{"set",
                                                      {{"accountinfo.displayname", display_name},
                                                       {"accountinfo.characters", json::array({character})}}}}));
    Q_EMIT controller->fsm_req_account_list("alpha@example.test", "alpha-pass", "Quilmar Online");
    ASSERT_TRUE(wait_for_state("state_account_list")) << "stuck in " << state();

    const auto* accounts = controller->context()->account_list();
    EXPECT_EQ(accounts->display_name(), display_name.substr(0, 255));
    ASSERT_EQ(accounts->characters().size(), 1u);
    EXPECT_EQ(accounts->characters()[0].name, std::string(256, 'n'));
    // "Female, or Male?!" becomes its first character, 'F', and is not treated as a broken reply.
    EXPECT_EQ(accounts->characters()[0].sex, 'F');
    // No box appears, so the over-long texts did not count as a failed sign-in.
    EXPECT_EQ(boxes.boxes.size(), 0u);
}

} // namespace
