// What the user sees when the service is down, refuses, or cannot be reached: the pages and
// texts of the real program, with the buttons that lead on from them.

#include "e2e_fixture.h"

#include "app/src/api/api.h"
#include "support/api_test_support.h"
#include "gui/src/panels/login_form_widget.h"
#include "gui/src/panels/status_widget.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace {

using namespace morvek;
using namespace std::chrono_literals;
using morvek::test::e2e_test;
namespace ui = morvek::test::ui;

// The %1 is filled by QString::arg with the error code; for example, arg(3) ends the text with
// "Error code: 3." and arg(-1) ends it with "Error code: -1.".
const QString connection_error_text =
    "Connection error.\nTry again in some minutes or check your internte connection.\n\nError code: %1.";

// Shared fixture for the message tests, adding helpers that drive the login form, count requests
// seen by the service and read the status panel.
class e2e_messages_test : public e2e_test {
protected:
    // Waits for state_login before typing, because the fields are not usable earlier. ASSERT here
    // only returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
    // test.
    void log_in(const QString& password)
    {
        ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state() << "; " << screen();
        ASSERT_TRUE(ui::type_into(window(), "Master Account E-Mail", "alpha@example.test"));
        ASSERT_TRUE(ui::type_into(window(), "Master Account Password", password));
        ASSERT_TRUE(ui::click(window(), "Log in"));
    }

    // Counts the records in the "api" journal whose "kind" matches. A record without "kind" reads
    // as an empty string and never matches a non-empty kind.
    std::size_t api_requests(const std::string& kind)
    {
        std::size_t count = 0;
        // The comparison is a bool, so each matching record adds exactly 1 to the count.
        for (const auto& record : service->journal("api")) count += record.value("kind", std::string()) == kind;
        return count;
    }

    // Starts with the first patch information held by the service, and lets it time out once the
    // service has it.
    void start_and_time_out_the_patch_information()
    {
        // The timeout is set before start() so the first patch information request is made with
        // it.
        controller->web_api()->set_request_timeout(test::held_past_the_bound);
        start();
        // Waiting until the service has seen exactly one request ensures the time-out below hits a
        // request the service is holding.
        ASSERT_TRUE(ui::wait_until([&] { return api_requests("patchinfo") == 1; })) << screen();
        // Forces the pending request to time out through the test access, instead of letting the
        // bound elapse.
        test::api_access::run_out_of_time(*controller->web_api());
    }

    bool login_form_enabled() const
    {
        // A missing field gives null, which counts as a disabled form.
        auto* edit = ui::line_edit(window(), "Master Account E-Mail");
        return edit != nullptr && edit->isEnabled();
    }

    // The status panel's notice and its labels, whether or not a message covers them.
    QString news() const
    {
        // Takes the first QTextEdit under the status panel, and gives an empty string if there is
        // none.
        auto* box = controller->panels().status->findChild<QTextEdit*>();
        return box != nullptr ? box->toPlainText() : QString();
    }
    QStringList status_texts() const
    {
        QStringList texts;
        // findChildren searches recursively by default, so labels nested inside sub-widgets are
        // included.
        for (auto* label : controller->panels().status->findChildren<QLabel*>()) texts << label->text();
        return texts;
    }

    // The form comes back after a page fade.
    bool wait_for_login_form() const
    {
        // Polls, because the form is re-enabled only once the page fade has finished.
        return ui::wait_until([&] { return login_form_enabled(); });
    }
};

// One failure case. switch_value is the JSON given to the service switch named by key, on the
// server named by server.
struct message_row {
    const char* name;
    const char* server; // "api" or "patch"
    const char* key;
    nlohmann::json switch_value;
    bool log_in; // the switch answers the login, not the start
    std::string state;
    QString title;
    QString text;
    QString notice; // what the status panel's notice then says
    // Whether the three server labels should read "Unable to Check" rather than "Online".
    bool servers_unknown;
};

// Lets googletest print only the row's name when a case fails.
void PrintTo(const message_row& row, std::ostream* out)
{
    *out << row.name;
}

class e2e_message_pages_test : public e2e_messages_test,
                               public ::testing::WithParamInterface<message_row> {};

TEST_P(e2e_message_pages_test, shows_the_page_of_the_failure)
{
    const auto& row = GetParam();
    const bool on_api = std::string(row.server) == "api";
    // Start-time switches must be in place before start() so the very first request sees them.
    // Login switches are set after start() so the patch information succeeds and only the account
    // list request fails.
    if (!row.log_in) {
        ASSERT_TRUE(on_api ? service->set_api_switch(row.key, row.switch_value)
                           : service->set_patch_switch(row.key, row.switch_value));
    }
    start();
    if (row.log_in) {
        ASSERT_TRUE(service->set_api_switch(row.key, row.switch_value));
        ASSERT_NO_FATAL_FAILURE(log_in("alpha-pass"));
    }

    // The state is checked before the message because the message page belongs to that state.
    ASSERT_TRUE(wait_for_state(row.state)) << "stuck in " << state() << "; " << screen();
    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), row.title, &text)) << screen();
    EXPECT_EQ(text, row.text);
    // Behind the message, the status panel.
    EXPECT_EQ(news(), row.notice);
    // A failed patch information publishes every server as unknown; later failures leave what
    // the last patch information said.
    EXPECT_EQ(status_texts().count(row.servers_unknown ? "Unable to Check" : "Online"), 3)
        << status_texts().join(" | ").toStdString();
    // The login form stays in place but cannot be used: the run can only be closed.
    const auto& panels = controller->panels();
    // data() gives the raw widget pointer to compare against the stack's current widget.
    QWidget* login_form = panels.login_form.data();
    EXPECT_EQ(panels.account_stack->currentWidget(), login_form);
    // isEnabledTo(window()) is false if the form or any ancestor up to the window is disabled.
    EXPECT_FALSE(login_form->isEnabledTo(window()));
}

const QString outdated_text = "Your version of Quilmar Launcher is outdated and an attempt to automatically update it "
                              "failed.\n\nYou should reinstall or manually update it.";

// The name lambda turns each row's name into the test name, e.g.
// shows_the_page_of_the_failure/outdated_patch_info.
INSTANTIATE_TEST_SUITE_P(
    e2e, e2e_message_pages_test,
    ::testing::Values(
        message_row{"maintenance_patch_info", "api", "patchinfo", {{"status", 3}}, false, "state_maintenance",
                    "Error", "Unable to download patch info.\nPlease try again later.",
                    "Unable to download patch info.\nPlease try again later.", true},
        message_row{"patch_info_server_error", "api", "patchinfo", {{"http_status", 500}}, false,
                    "state_maintenance", "Error", "Unable to download patch info.\nPlease try again later.",
                    "Unable to download patch info.\nPlease try again later.", true},
        message_row{"outdated_patch_info", "api", "patchinfo", {{"status", 6}}, false, "state_outdated", "Outdated",
                    outdated_text, "Your Quilmar Launcher is outdated.", true},
        // A server error is no outdated launcher; its status is shown beneath.
        message_row{"failed_update", "patch", "db", {{"fail", 500}}, false, "state_outdated", "Error",
                    "Unable to download the update.\nPlease try again later.\n\nDownload error: /launcher.qpdb: "
                    "HTTP status 500",
                    "Unable to download the update.\nPlease try again later.", false},
        message_row{"maintenance_account_list", "api", "acctlist", {{"status", 3}}, true, "state_maintenance",
                    "Error", connection_error_text.arg(3), connection_error_text.arg(3), false},
        message_row{"unreadable_account_list", "api", "acctlist", {{"body", "not json"}}, true,
                    "state_maintenance", "Error", connection_error_text.arg(-1), connection_error_text.arg(-1), false},
        message_row{"outdated_account_list", "api", "acctlist", {{"status", 6}}, true, "state_outdated",
                    "Outdated", outdated_text, "Your Quilmar Launcher is outdated.", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(e2e_messages_test, network_error_retry_fetches_the_patch_information_again)
{
    // With "times" set to 1, the test expects the Retry request that follows to be answered and to
    // reach state_login.
    ASSERT_TRUE(service->set_api_switch("patchinfo", {{"hang", true}, {"times", 1}}));
    ASSERT_NO_FATAL_FAILURE(start_and_time_out_the_patch_information());

    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Error", &text)) << screen();
    EXPECT_EQ(text, "Unable to connect to the server.");
    EXPECT_EQ(state(), "state_network_error");
    EXPECT_NE(ui::button(pages(), "Retry"), nullptr);
    EXPECT_NE(ui::button(pages(), "Cancel"), nullptr);

    // The timeout is changed before Retry so the second request is made with the
    // must_happen_within bound.
    controller->web_api()->set_request_timeout(test::must_happen_within);
    ASSERT_TRUE(ui::click(pages(), "Retry"));
    ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state() << "; " << screen();
    // One request for the first try and one for Retry.
    EXPECT_EQ(api_requests("patchinfo"), 2u);
    EXPECT_TRUE(wait_for_login_form()) << screen();
}

TEST_F(e2e_messages_test, network_error_escape_cancels_into_maintenance)
{
    // With no "times" limit the request hangs, but this test never retries.
    ASSERT_TRUE(service->set_api_switch("patchinfo", {{"hang", true}}));
    ASSERT_NO_FATAL_FAILURE(start_and_time_out_the_patch_information());
    ASSERT_TRUE(ui::wait_for_message(pages(), "Error", nullptr)) << screen();

    // The second button answers Escape.
    ui::press_key(window(), Qt::Key_Escape);
    ASSERT_TRUE(wait_for_state("state_maintenance")) << "stuck in " << state() << "; " << screen();
    // Polls until no message is shown, so a message that opens after Cancel would fail the test.
    EXPECT_TRUE(ui::wait_until([&] { return ui::current_message(pages()) == nullptr; }))
        << "Cancel shows no further message; " << screen();
    EXPECT_EQ(news(), "Connection error.");
    // Cancel must not send the patch information request again.
    EXPECT_EQ(api_requests("patchinfo"), 1u);
}

TEST_F(e2e_messages_test, network_error_cancel_button_leads_to_maintenance)
{
    ASSERT_TRUE(service->set_api_switch("patchinfo", {{"hang", true}}));
    ASSERT_NO_FATAL_FAILURE(start_and_time_out_the_patch_information());
    ASSERT_TRUE(ui::wait_for_message(pages(), "Error", nullptr)) << screen();
    ASSERT_TRUE(ui::click(pages(), "Cancel"));
    ASSERT_TRUE(wait_for_state("state_maintenance")) << "stuck in " << state() << "; " << screen();
    // After Cancel the form stays disabled, as on the maintenance pages.
    EXPECT_FALSE(login_form_enabled());
}

TEST_F(e2e_messages_test, wrong_password_shows_the_login_error_box_and_starts_again)
{
    start();
    QString box_text;
    // The answerer is installed before logging in so the modal box is handled as soon as it opens
    // instead of blocking the test. Dialogs that are not a QMessageBox are ignored. The box text
    // is recorded and Ok is clicked.
    ui::modal_answerer answer([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box == nullptr) return;
        box_text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    ASSERT_NO_FATAL_FAILURE(log_in("wrong-password"));

    // box_text stays empty until the answerer has handled the box.
    ASSERT_TRUE(ui::wait_until([&] { return !box_text.isEmpty(); })) << screen();
    // value(0) yields an empty string when no title was recorded, so a missing box shows up as a
    // mismatch instead of an out-of-range access.
    EXPECT_EQ(answer.titles().value(0), "Login error");
    EXPECT_EQ(box_text, "The Master Account email or password you entered was not recognized.\nPlease check your "
                        "account details and try again.\nError code: 4");
    // After the box, the session starts again from the patch information.
    ASSERT_TRUE(ui::wait_until([&] { return api_requests("patchinfo") == 2; })) << screen();
    // The restart must reach the login page again, not only send the request.
    ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state() << "; " << screen();
    ASSERT_TRUE(wait_for_login_form()) << screen();
    // The e-mail is kept for the next try; the password was not remembered.
    EXPECT_EQ(ui::line_edit(window(), "Master Account E-Mail")->text(), "alpha@example.test");
}

} // namespace
