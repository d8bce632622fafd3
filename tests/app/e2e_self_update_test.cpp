// The launcher replacing itself: a new version announced by the service is downloaded, its
// signature checked, swapped in and started; a bad signature leaves the launcher as it was.

#include "e2e_fixture.h"

#include "support/log_capture.h"
#include "support/running_programs.h"

#include <QFile>
#include <QProcess>
#include <QStateMachine>

namespace {

using namespace morvek;
using namespace std::chrono_literals;
using morvek::test::e2e_test;
namespace ui = morvek::test::ui;

class e2e_self_update_test : public e2e_test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(e2e_test::SetUp());
        QFile own(qstring(own_copy()));
        ASSERT_TRUE(own.setPermissions(own.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup));
        QFile standin(morvek::test::service_directory() + "/standins/standin.py");
        ASSERT_TRUE(standin.open(QIODevice::ReadOnly));
        new_launcher_ = standin.readAll();
    }

    void TearDown() override
    {
        // The next test starts from the announced version the launcher already has.
        if (service) service->set_client_version({{"launcher_ver", {5, 0, 10}}});
        e2e_test::TearDown();
    }

    std::filesystem::path own_copy() const { return launcher_directory() / "Quilmar-Launcher"; }

    // Turns true once the state machine ends the run.
    std::shared_ptr<bool> watch_for_quit()
    {
        auto quit = std::make_shared<bool>(false);
        QObject::connect(controller->machine(), &QStateMachine::finished, [quit] { *quit = true; });
        return quit;
    }

    QByteArray own_content() const
    {
        QFile file(qstring(own_copy()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The stand-in program, offered as launcher 5.0.11: once swapped in and started, it records
    // how it was started.
    QByteArray new_launcher_;
};

TEST_F(e2e_self_update_test, replaces_the_launcher_and_starts_it_with_the_restart_count)
{
    const auto placed = service->place_launcher(new_launcher_, 5, 0, 11);
    ASSERT_TRUE(placed.value("ok", false)) << placed.dump();
    const auto permissions = std::filesystem::status(own_copy()).permissions();

    start();
    const auto code = run_until_quit([] {});
    ASSERT_TRUE(code.has_value()) << "the run did not end; stuck in " << state() << "; " << screen();
    EXPECT_EQ(*code, 0);

    EXPECT_EQ(own_content(), new_launcher_);
    EXPECT_EQ(std::filesystem::status(own_copy()).permissions(), permissions);
    bool signature_fetched = false;
    for (const auto& record : service->journal("patch")) {
        signature_fetched |= record.value("path", std::string()) == "/launcherdata/quilmar-launcher-5.0.11.dat.sig";
    }
    EXPECT_TRUE(signature_fetched);

    const auto starts = standin_starts();
    ASSERT_EQ(starts.size(), 1u) << starts.dump();
    EXPECT_EQ(std::filesystem::canonical(starts[0].value("program_path", std::string())),
              std::filesystem::canonical(own_copy()));
    EXPECT_EQ(starts[0]["args"], nlohmann::json::array({"--restart-count=1"}));
    EXPECT_EQ(std::filesystem::canonical(starts[0].value("cwd", std::string())),
              std::filesystem::canonical(launcher_directory()));
}

TEST_F(e2e_self_update_test, a_bad_signature_leaves_the_launcher_untouched_and_outdated)
{
    const QByteArray forged(64, '\x5a');
    const auto placed = service->place_launcher(new_launcher_, 5, 0, 11, true, forged);
    ASSERT_TRUE(placed.value("ok", false)) << placed.dump();
    const auto before = own_content();
    morvek::test::log_capture log;

    start();
    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Outdated", &text)) << "stuck in " << state() << "; " << screen();
    EXPECT_TRUE(text.startsWith("Your version of Quilmar Launcher is outdated and an attempt to automatically update "
                                "it failed.\n\nYou should reinstall or manually update it.\n\nSelf update error: "
                                "Self-updating: "))
        << text.toStdString();
    EXPECT_EQ(state(), "state_outdated");
    EXPECT_EQ(own_content(), before);
    EXPECT_FALSE(std::filesystem::exists(launcher_directory() / "Quilmar-Launcher.tmp"));
    EXPECT_TRUE(log.contains("Error: ")) << "the failure is logged";
    ASSERT_TRUE(morvek::test::wait_until_none_runs_from(root_.path()));
    EXPECT_TRUE(morvek::test::read_standin_records(records_).empty()) << "nothing was started";
}

TEST_F(e2e_self_update_test, an_older_signed_launcher_served_under_the_new_name_is_refused)
{
    // A release that was once genuine (5.0.9, with its own signature) offered again as 5.0.11: a
    // rollback to an older launcher, which must not pass for the new one.
    const auto old_release = service->place_launcher(new_launcher_, 5, 0, 9, false);
    ASSERT_TRUE(old_release.value("ok", false)) << old_release.dump();
    const auto signature = QByteArray::fromHex(QByteArray::fromStdString(old_release.value("signature_hex", "")));
    ASSERT_EQ(signature.size(), 64);
    const auto placed = service->place_launcher(new_launcher_, 5, 0, 11, true, signature);
    ASSERT_TRUE(placed.value("ok", false)) << placed.dump();
    const auto before = own_content();
    morvek::test::log_capture log;

    start();
    ASSERT_TRUE(ui::wait_for_message(pages(), "Outdated", nullptr)) << "stuck in " << state() << "; " << screen();
    EXPECT_EQ(state(), "state_outdated");
    EXPECT_EQ(own_content(), before);
    EXPECT_TRUE(log.contains("Self update error: Self-updating: ")) << "the refusal is logged";
    ASSERT_TRUE(morvek::test::wait_until_none_runs_from(root_.path()));
    EXPECT_TRUE(morvek::test::read_standin_records(records_).empty()) << "nothing was started";
}

// A launcher that is signed but does not raise the version swaps itself in and restarts again and
// again; at the third restart in a row the guard stops it, and the user is told why instead of the
// launcher vanishing.
TEST_F(e2e_self_update_test, a_restart_loop_stops_at_the_third_restart_and_says_so)
{
    const auto placed = service->place_launcher(new_launcher_, 5, 0, 11);
    ASSERT_TRUE(placed.value("ok", false)) << placed.dump();
    controller->set_restart_arguments({"--restart-count=3"});
    const auto quit = watch_for_quit();
    morvek::test::log_capture log;

    start();
    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Outdated", &text)) << "stuck in " << state() << "; " << screen();
    EXPECT_TRUE(text.endsWith("\n\nThe launcher has replaced and restarted itself 3 times in a row and is still not "
                              "up to date. The launcher the update server offers is probably not newer than this one."))
        << text.toStdString();
    EXPECT_EQ(state(), "state_outdated") << "the launcher stays open";
    EXPECT_FALSE(*quit);
    EXPECT_EQ(own_content(), new_launcher_);
    EXPECT_TRUE(log.contains("Stopping restart loop after 3"));
    EXPECT_TRUE(log.contains("restarted itself 3 times in a row")) << "the reason is logged";
    ASSERT_TRUE(morvek::test::wait_until_none_runs_from(root_.path()));
    EXPECT_TRUE(morvek::test::read_standin_records(records_).empty()) << "nothing was started";
}

// A release the update key signed whose bytes are no program: the swap takes it, the restart
// cannot start it, and the launcher that ran before must be back before the user is told, so that
// the next start from the user's shortcut runs it.
TEST_F(e2e_self_update_test, a_signed_launcher_that_cannot_start_is_undone_before_the_message)
{
    const QByteArray garbage("garbage, not a program\n");
    const auto placed = service->place_launcher(garbage, 5, 0, 11);
    ASSERT_TRUE(placed.value("ok", false)) << placed.dump();
    // The launcher that runs now is a program, as the user's is.
    ASSERT_TRUE(write_file(qstring(own_copy()), new_launcher_));
    const auto before = own_content();
    const auto permissions = std::filesystem::status(own_copy()).permissions();
    QByteArray shown_at_message;
    QObject::connect(controller.get(), &app::app_controller::signal_server_notice,
                     [&] { shown_at_message = own_content(); });
    morvek::test::log_capture log;

    start();
    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Outdated", &text)) << "stuck in " << state() << "; " << screen();
    EXPECT_TRUE(text.contains("could not be started. The update was undone")) << text.toStdString();
    EXPECT_EQ(state(), "state_outdated");
    EXPECT_EQ(shown_at_message, before) << "the old launcher is back when the user is told";
    EXPECT_EQ(own_content(), before);
    EXPECT_EQ(std::filesystem::status(own_copy()).permissions(), permissions);
    EXPECT_TRUE(log.contains("The update was undone")) << "the repair is logged";

    // What the user's shortcut starts next is the old launcher, and it runs.
    ASSERT_TRUE(morvek::test::read_standin_records(records_).empty()) << "the restart started nothing";
    QProcess next;
    next.setStandardOutputFile(QProcess::nullDevice());
    next.setStandardErrorFile(QProcess::nullDevice());
    next.start(qstring(own_copy()), {});
    ASSERT_TRUE(next.waitForFinished(morvek::test::must_happen_within_ms)) << "the next start did not end";
    EXPECT_EQ(next.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(next.exitCode(), 0);
    const auto starts = standin_starts();
    ASSERT_EQ(starts.size(), 1u) << starts.dump();
    EXPECT_EQ(std::filesystem::canonical(starts[0].value("program_path", std::string())),
              std::filesystem::canonical(own_copy()));
}

// A release the update key signed that starts and at once ends with a failure: the old launcher
// waits for the new one to run, sees it end first, and puts itself back before the user is told,
// so that the next start from the user's shortcut runs a launcher that can say what went wrong.
TEST_F(e2e_self_update_test, a_signed_launcher_that_fails_at_its_start_is_undone_before_the_message)
{
    const auto placed = service->place_launcher(QByteArray("#!/bin/sh\nexit 1\n"), 5, 0, 11);
    ASSERT_TRUE(placed.value("ok", false)) << placed.dump();
    ASSERT_TRUE(write_file(qstring(own_copy()), new_launcher_));
    const auto before = own_content();
    const auto quit = watch_for_quit();
    morvek::test::log_capture log;

    start();
    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Outdated", &text)) << "stuck in " << state() << "; " << screen();
    EXPECT_EQ(own_content(), before) << "the old launcher is back when the user is told";
    EXPECT_TRUE(text.contains("ended right after its start (exit code 1). The update was undone")) << text.toStdString();
    EXPECT_EQ(state(), "state_outdated");
    EXPECT_FALSE(*quit) << "the launcher stays open";
    EXPECT_TRUE(log.contains("The update was undone")) << "the repair is logged";
}

// A new launcher that says it runs is given way to, whatever it does after.
TEST_F(e2e_self_update_test, a_new_launcher_that_says_it_runs_is_given_way_to)
{
    const QByteArray says_it_runs("#!/bin/sh\neval \"printf x >&$QUILMAR_SIGN_OF_LIFE_FD\"\nexit 1\n");
    const auto placed = service->place_launcher(says_it_runs, 5, 0, 11);
    ASSERT_TRUE(placed.value("ok", false)) << placed.dump();

    start();
    const auto code = run_until_quit([] {});
    ASSERT_TRUE(code.has_value()) << "the run did not end; stuck in " << state() << "; " << screen();
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(own_content(), says_it_runs);
}

// What a swap that moved the old launcher aside before renaming the new file onto its name leaves
// when it is killed between the two: the next start puts the old launcher back.
TEST_F(e2e_self_update_test, a_start_that_finds_only_the_backup_and_the_new_file_puts_the_launcher_back)
{
    const auto before = own_content();
    auto backup = own_copy();
    backup += ".bak";
    auto temporary = own_copy();
    temporary += ".tmp";
    std::filesystem::rename(own_copy(), backup);
    ASSERT_TRUE(write_file(qstring(temporary), new_launcher_));
    morvek::test::log_capture log;

    start();
    EXPECT_EQ(own_content(), before);
    EXPECT_TRUE(log.contains("was put back")) << "the repair is logged";
    // The run goes on as from any start.
    EXPECT_TRUE(wait_for_state("state_login")) << "stuck in " << state() << "; " << screen();
    EXPECT_EQ(own_content(), before);
}

} // namespace
