// The warnings at start and what their buttons and keys do to the run.

#include "e2e_fixture.h"

#include "app/src/controller/startup_checks.h"
#include "core/src/system/sysinfo.h"
#include "support/log_capture.h"

#include <QLabel>
#include <QSettings>

namespace {

using namespace morvek;
using namespace std::chrono_literals;
using morvek::test::e2e_test;
namespace ui = morvek::test::ui;

// The exact text expected for a launcher folder whose path is not all ASCII, as the "Jeux vidéo"
// folder below is.
const QString non_ascii_text =
    "Quilmar Launcher is running in a folder with a non-ASCII path (such as containing special characters, "
    "accented letter or non-latin script).\nThis may cause the client to be unstable or some of its functions "
    "not to work correctly or at all.\nIt's recommended to move the game installation to a folder whose full "
    "path is entirely comprised of ASCII characters (such as latin letters, numbers, dashes and "
    "underscores).\n\nIf you decide to ignore this warning and continue, you acknowledge that you no longer "
    "qualify for technical support until the issue is resolved.";

// The launcher in a folder named in French, started by a user without super-user rights.
class e2e_startup_test : public e2e_test {
protected:
    // The é makes the launcher's path non-ASCII, so the folder warning fires in every test of this
    // class; fromUtf8 decodes the literal's UTF-8 bytes.
    QString launcher_folder_name() const override { return QString::fromUtf8("Jeux vidéo"); }

    // Replaces the start-up probe. It gathers the real facts, then overrides elevated always and
    // os_support only when unsupported is set.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(e2e_test::SetUp());
        // The probe reads elevated and unsupported when it runs at start(), so each test sets them
        // before calling start().
        controller->set_startup_probe([this](const core::context& context) {
            auto facts = app::startup::gather(context);
            facts.elevated = elevated;
            if (unsupported) facts.os_support = core::sysinfo::unsupported;
            return facts;
        });
    }

    // The warnings in the page stack, shown or waiting behind another page. The start-up checks
    // post theirs before start() returns, so right after it this count is final.
    int warnings_posted() const
    {
        int count = 0;
        // Counts every message widget titled "Warning" among the pages' descendants, including
        // those waiting behind another page, not just the current one.
        for (const auto* message : pages()->findChildren<widgets::message_widget*>()) {
            if (ui::message_title(message) == "Warning") ++count;
        }
        return count;
    }

    // The default is false, so the rights of the user running the tests do not decide which
    // warnings appear.
    bool elevated = false;
    bool unsupported = false;
};

TEST_F(e2e_startup_test, non_ascii_folder_warning_close_ends_the_run)
{
    start();
    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Warning", &text)) << screen();
    EXPECT_EQ(text, non_ascii_text);
    // Ignore must be offered next to Close, but it is not pressed here.
    EXPECT_NE(ui::button(pages(), "Ignore"), nullptr);
    const auto code = run_until_quit([&] { ui::click(pages(), "Close"); });
    ASSERT_TRUE(code.has_value()) << "the run did not end; " << screen();
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(controller->machine()->isRunning());
}

TEST_F(e2e_startup_test, escape_answers_the_warning_with_close)
{
    start();
    ASSERT_TRUE(ui::wait_for_message(pages(), "Warning", nullptr)) << screen();
    // Escape is sent to the window, not to the page stack, and must end the run just as Close
    // does.
    const auto code = run_until_quit([&] { ui::press_key(window(), Qt::Key_Escape); });
    ASSERT_TRUE(code.has_value()) << "the run did not end; " << screen();
    EXPECT_EQ(*code, 0);
}

TEST_F(e2e_startup_test, ignore_closes_the_warning_and_the_run_goes_on)
{
    start();
    ASSERT_TRUE(ui::wait_for_message(pages(), "Warning", nullptr)) << screen();
    ASSERT_TRUE(ui::click(pages(), "Ignore"));
    ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state() << "; " << screen();
    // Reaching the login state is not enough: the warning must also be gone from the page stack.
    EXPECT_TRUE(ui::wait_until([&] { return ui::current_message(pages()) == nullptr; })) << screen();
    // The client runs from the folder all the same.
    EXPECT_TRUE(std::filesystem::exists(game_directory() / "data.qzp"));
}

TEST_F(e2e_startup_test, super_user_warning_comes_after_the_folder_warning)
{
    // Both warnings now apply. The folder warning shows first, and the super-user one appears only
    // after it is ignored.
    elevated = true;
    start();
    ASSERT_TRUE(ui::wait_for_message(pages(), "Warning", nullptr)) << screen();
    ASSERT_TRUE(ui::click(pages(), "Ignore"));
    QString text;
    ASSERT_TRUE(ui::wait_until(
        [&] {
            // Re-reads the current message on each poll. The last text read stays in text for the
            // exact comparison below.
            text = ui::message_text(ui::current_message(pages()));
            return text.contains("super-user");
        }))
        << screen();
    EXPECT_EQ(text, "Quilmar Launcher is running with super-user privileges.\nThis is an unsupported setup, poses a "
                    "security hazard and may cause future errors that are hard to debug.\n\nIf you decide to ignore "
                    "this warning and continue, you acknowledge that you no longer qualify for technical support.");
    const auto code = run_until_quit([&] { ui::click(pages(), "Close"); });
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

// Reuses the fixture's probe, but with a plain ASCII folder name, so the system warning is the
// only one possible.
class e2e_unsupported_os_test : public e2e_startup_test {
protected:
    // A plain folder name: only the system's warning.
    QString launcher_folder_name() const override { return QStringLiteral("launcher"); }

    // Shown on the home page, even while a message covers that page.
    bool badge_shown() const { return !window()->unsupported_setup_badge()->isHidden(); }
};

TEST_F(e2e_unsupported_os_test, accepting_the_system_is_remembered_but_the_badge_stays)
{
    unsupported = true;
    start();
    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Warning", &text)) << screen();
    const auto version = QString::fromStdString(context_->sysinfo()->os_version());
    EXPECT_TRUE(text.contains(version)) << text.toStdString();
    EXPECT_TRUE(badge_shown());
    EXPECT_NE(window()->blink_timer(), nullptr);
    ASSERT_TRUE(ui::click(pages(), "Ignore the risk and continue"));
    // Either outcome ends the wait: the message is gone, or the machine has already reached login.
    EXPECT_TRUE(ui::wait_until([&] { return ui::current_message(pages()) == nullptr || state() == "state_login"; }));
    // Accepting stores the running system's version in the configuration. The second start below
    // reads it back from the same user.ini.
    EXPECT_EQ(config().unsupported_os(), context_->sysinfo()->os_version());
    ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state() << "; " << screen();

    // The next start on the same system: the badge, no warning.
    controller.reset();
    // A new context and controller on the same launcher folder and settings file stand for the
    // next start. The steps up to the probe repeat the setup this controller needs.
    context_ = core::context::create({launcher_directory(), std::filesystem::path(root_.filePath("user.ini").toStdString())});
    controller = std::make_unique<app::app_controller>(context_);
    test::quick_download_retries(*controller);
    controller->updater()->set_launcher_executable(launcher_directory() / "Quilmar-Launcher");
    controller->set_restart_arguments({});
    // This probe captures nothing, so it forces an unsupported, non-elevated system whatever the
    // fixture fields hold.
    controller->set_startup_probe([](const core::context& context) {
        auto facts = app::startup::gather(context);
        facts.elevated = false;
        facts.os_support = core::sysinfo::unsupported;
        return facts;
    });
    start();
    EXPECT_TRUE(badge_shown());
    ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state() << "; " << screen();
    // The warning was accepted on this system version, so the badge shows but no warning is
    // posted.
    EXPECT_EQ(warnings_posted(), 0) << screen();
}

TEST_F(e2e_unsupported_os_test, a_supported_system_shows_neither_badge_nor_warning)
{
    // With unsupported left false, the probe keeps the gathered os_support; the test expects
    // neither a badge nor a warning from it.
    start();
    ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state() << "; " << screen();
    EXPECT_FALSE(badge_shown());
    EXPECT_EQ(warnings_posted(), 0) << screen();
    EXPECT_TRUE(ui::wait_until([&] { return ui::current_message(pages()) == nullptr; })) << screen();
}

// A settings file with a folder in its place, in a plain launcher folder: the only warning at
// start is about the settings.
struct blocked_file_row {
    // Used only as the suffix of the generated test name.
    const char* name;
    const char* file; // under the game folder
    // Expected both inside the warning text and exactly once in the log.
    const char* sentence;
};

class e2e_settings_files_test : public e2e_startup_test, public ::testing::WithParamInterface<blocked_file_row> {
protected:
    QString launcher_folder_name() const override { return QStringLiteral("launcher"); }
};

TEST_P(e2e_settings_files_test, a_file_that_cannot_be_kept_is_named_at_start_and_the_run_goes_on)
{
    const auto& row = GetParam();
    const auto blocked = game_directory() / row.file;
    // A directory with a child stands where the file should be. The last check confirms the
    // launcher leaves it, child included.
    std::filesystem::create_directories(blocked / "inside");
    test::log_capture log;
    start();
    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Warning", &text)) << screen();
    EXPECT_TRUE(text.contains(QString::fromUtf8(row.sentence))) << text.toStdString();
    EXPECT_EQ(log.count(row.sentence), 1u);
    // This warning offers Ok, and answering it lets the run continue to login.
    ASSERT_TRUE(ui::click(pages(), "Ok"));
    ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state() << "; " << screen();
    EXPECT_TRUE(ui::wait_until([&] { return ui::current_message(pages()) == nullptr; })) << screen();
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
}

// Each row becomes one test instance, named after its name field.
INSTANTIATE_TEST_SUITE_P(
    table, e2e_settings_files_test,
    ::testing::Values(blocked_file_row{"data_list", "qlnc.dat", "qlnc.dat could not be saved (Is a directory)."},
                      blocked_file_row{"option_file", "SaveData/OptionInfo.lua",
                                       "SaveData/OptionInfo.lua could not be read (Is a directory)."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
