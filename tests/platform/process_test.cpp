// A program started and watched for its sign of life: what the starter learns within its wait, from
// shell scripts that act each way a new launcher can, and from this test program itself taking
// the launcher's side; and that what was started leaves nothing behind once it ends.

#include "platform/src/process.h"
#include "platform/src/sign_of_life.h"
#include "support/text_files.h"
#include "support/wait_bounds.h"
#include "support/watched_starts.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using outcome_t = morvek::platform::watched_start::outcome_t;
using morvek::test::start_and_watch;

fs::path script(const fs::path& folder, const std::string& body)
{
    const auto file = folder / "program";
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

// A script line that waits until the file exists, bounded against a test that never lets go.
std::string wait_for_file(const fs::path& file)
{
    const auto polls = std::to_string(morvek::test::held_past_the_bound_ms / 50);
    return "i=0; while [ ! -e '" + file.string() + "' ] && [ $i -lt " + polls + " ]; do sleep 0.05; i=$((i+1)); done";
}

// The process id a script wrote with "echo $$ > file.tmp && mv file.tmp file", once it is there.
std::int64_t written_pid(const fs::path& file)
{
    std::int64_t pid = 0;
    const bool written = QTest::qWaitFor(
        [&] {
            std::ifstream in(file);
            return static_cast<bool>(in >> pid);
        },
        morvek::test::must_happen_within_ms);
    return written ? pid : 0;
}

std::string write_pid(const fs::path& file)
{
    return "echo $$ > '" + file.string() + ".tmp' && mv '" + file.string() + ".tmp' '" + file.string() + "'";
}

struct start_row {
    const char* name;
    std::string body;
    outcome_t outcome;
    int exit_code;
};

void PrintTo(const start_row& row, std::ostream* out)
{
    *out << row.name;
}

class watched_start : public ::testing::TestWithParam<start_row> {};

TEST_P(watched_start, tells_how_the_program_went)
{
    const auto& row = GetParam();
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    const auto program = script(folder, row.body);
    const auto started = start_and_watch(program, folder, {}, morvek::test::must_happen_within);
    ASSERT_TRUE(started.has_value()) << "the watch never reported";
    EXPECT_EQ(started->outcome, row.outcome);
    EXPECT_EQ(started->exit_code, row.exit_code);
    EXPECT_GT(started->process_id, 0);
}

INSTANTIATE_TEST_SUITE_P(
    rows, watched_start,
    ::testing::Values(
        start_row{"says_it_runs_and_fails_later", "eval \"printf x >&$QUILMAR_SIGN_OF_LIFE_FD\"\nexit 1",
                  outcome_t::running, 0},
        start_row{"ends_well_without_a_word", "exit 0", outcome_t::running, 0},
        start_row{"ends_with_a_failure", "exit 3", outcome_t::failed, 3},
        start_row{"is_killed", "kill -KILL $$", outcome_t::failed, -SIGKILL},
        // The pipe closes with the program's end; the failure still counts.
        start_row{"closes_the_pipe_and_fails", "eval \"exec $QUILMAR_SIGN_OF_LIFE_FD>&-\"\nexit 2", outcome_t::failed, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(watched_start_of, a_missing_program_is_not_started_and_said_so_from_the_event_loop)
{
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    QObject receiver;
    bool returned = false;
    std::optional<morvek::platform::watched_start> reported;
    bool reported_after_return = false;
    morvek::platform::start_watched_process(folder / "missing", folder, {}, morvek::test::must_happen_within, receiver,
                                            [&](const morvek::platform::watched_start& result) {
                                                reported = result;
                                                reported_after_return = returned;
                                            });
    returned = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported.has_value(); }, morvek::test::must_happen_within_ms));
    EXPECT_TRUE(reported_after_return) << "the caller is never called back before its own call returns";
    EXPECT_EQ(reported->outcome, outcome_t::not_started);
    EXPECT_EQ(reported->error, std::errc::no_such_file_or_directory);
}

// A program that runs on without a word is given up on at the end of the wait: it may run. Once
// let go, it leaves nothing behind.
TEST(watched_start_of, a_program_that_runs_on_silently_is_left_running)
{
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    const auto pid_file = folder / "pid";
    const auto release = folder / "release";
    const auto program = script(folder, write_pid(pid_file) + "\n" + wait_for_file(release));
    const auto started = start_and_watch(program, folder, {}, std::chrono::milliseconds(300));
    ASSERT_TRUE(started.has_value()) << "the watch never reported";
    EXPECT_EQ(started->outcome, outcome_t::silent);

    const auto pid = written_pid(pid_file);
    ASSERT_GT(pid, 0) << "the program never ran";
    EXPECT_EQ(pid, started->process_id);
    EXPECT_FALSE(morvek::test::ended_and_collected(pid)) << "the program did not run on";
    morvek::test::write_text(release, "");
    EXPECT_TRUE(morvek::test::wait_until_collected(pid)) << "the program's end was never collected";
}

TEST(detached_start, a_program_that_ends_leaves_nothing_behind)
{
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    const auto pid_file = folder / "pid";
    ASSERT_TRUE(morvek::platform::start_detached_process(script(folder, write_pid(pid_file)), folder, {}));
    const auto pid = written_pid(pid_file);
    ASSERT_GT(pid, 0) << "the program never ran";
    EXPECT_TRUE(morvek::test::wait_until_collected(pid)) << "the program's end was never collected";
}

// The launcher's side, run as a program of its own by the test below: it takes the pipe over,
// keeps it from programs it starts, says it runs, and then fails.
TEST(sign_of_life_child, DISABLED_reports_and_fails)
{
    morvek::platform::take_sign_of_life_channel();
    const bool variable_gone = std::getenv(std::string(morvek::platform::sign_of_life_variable).c_str()) == nullptr;
    const int flags = ::fcntl(3, F_GETFD);
    const bool kept_from_children = flags >= 0 && (flags & FD_CLOEXEC) != 0;
    // Said only when the pipe is kept as it must be: the starter then sees an end with a failure.
    if (!variable_gone || !kept_from_children) std::_Exit(2);
    morvek::platform::report_sign_of_life();
    std::_Exit(1);
}

TEST(sign_of_life, reaches_the_starter_from_the_launchers_side)
{
    const fs::path self = QCoreApplication::applicationFilePath().toStdString();
    const auto started = start_and_watch(
        self, self.parent_path(), {"--gtest_filter=sign_of_life_child.DISABLED_reports_and_fails", "--gtest_also_run_disabled_tests"},
        morvek::test::must_happen_within);
    ASSERT_TRUE(started.has_value()) << "the watch never reported";
    EXPECT_EQ(started->outcome, outcome_t::running) << "exit code " << started->exit_code;
}

// A starter that was itself started with standard streams closed, run as a program of its own by
// the test below: the pipe's ends then take those low numbers. It closes the streams it is told
// to, starts the program it is given and ends with 0 when it learnt that the program runs.
TEST(closed_streams_child, DISABLED_starts_a_program_that_says_it_runs)
{
    const auto closed = qEnvironmentVariable("MORVEK_TEST_CLOSED_STREAMS").split(',');
    const fs::path program = qEnvironmentVariable("MORVEK_TEST_PROGRAM").toStdString();
    for (const auto& number : closed) ::close(number.toInt());
    const auto started = start_and_watch(program, program.parent_path(), {}, morvek::test::must_happen_within);
    std::_Exit(started && started->outcome == outcome_t::running ? 0 : 3);
}

struct closed_streams_row {
    const char* name;
    const char* closed;
};

void PrintTo(const closed_streams_row& row, std::ostream* out)
{
    *out << row.name;
}

class closed_standard_streams : public ::testing::TestWithParam<closed_streams_row> {};

TEST_P(closed_standard_streams, still_bring_the_pipe_to_the_program_at_3)
{
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    // It says it runs only through descriptor 3, and fails afterwards: only the sign tells the
    // starter that it ran.
    const auto program = script(folder, "[ \"$QUILMAR_SIGN_OF_LIFE_FD\" = 3 ] || exit 4\nprintf x >&3\nexit 1");
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MORVEK_TEST_CLOSED_STREAMS", GetParam().closed);
    environment.insert("MORVEK_TEST_PROGRAM", QString::fromStdString(program.string()));
    QProcess starter;
    starter.setProcessEnvironment(environment);
    starter.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=closed_streams_child.DISABLED_starts_a_program_that_says_it_runs",
                   "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(starter.waitForFinished(morvek::test::must_happen_within_ms)) << "the starter did not end";
    EXPECT_EQ(starter.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(starter.exitCode(), 0) << "the starter did not see the program's sign";
}

INSTANTIATE_TEST_SUITE_P(rows, closed_standard_streams,
                         ::testing::Values(
                             // The pipe's ends take 1 and 2.
                             closed_streams_row{"output_and_error", "1,2"},
                             // The pipe's ends take 0 and 1.
                             closed_streams_row{"all_three", "0,1,2"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
