// A program started and watched for its sign of life: what the starter learns within its wait, from
// shell scripts that act each way a new launcher can, and from this test program itself taking
// the launcher's side.

#include "platform/src/process.h"
#include "platform/src/sign_of_life.h"
#include "support/wait_bounds.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <signal.h>

namespace {

namespace fs = std::filesystem;
using outcome_t = morvek::platform::watched_start::outcome_t;

fs::path script(const fs::path& folder, const std::string& body)
{
    const auto file = folder / "program";
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

struct start_row {
    const char* name;
    // The script's body; "{pid}" stands for a file it may write its process id to.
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
    const auto started = morvek::platform::start_watched_process(program, folder, {}, morvek::test::must_happen_within);
    EXPECT_EQ(started.outcome, row.outcome);
    EXPECT_EQ(started.exit_code, row.exit_code);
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

TEST(watched_start_of, a_missing_program_is_not_started)
{
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    const auto started =
        morvek::platform::start_watched_process(folder / "missing", folder, {}, morvek::test::must_happen_within);
    EXPECT_EQ(started.outcome, outcome_t::not_started);
    EXPECT_EQ(started.error, std::errc::no_such_file_or_directory);
}

// A program that runs on without a word is given up on at the end of the wait: it may run.
TEST(watched_start_of, a_program_that_runs_on_silently_is_left_running)
{
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    const auto pid_file = folder / "pid";
    const auto program = script(folder, "echo $$ > \"" + pid_file.string() + "\"\nexec sleep 600");
    const auto started = morvek::platform::start_watched_process(program, folder, {}, std::chrono::milliseconds(300));
    EXPECT_EQ(started.outcome, outcome_t::silent);
    std::ifstream in(pid_file);
    int pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0) << "the program never ran";
    EXPECT_EQ(::kill(pid, SIGKILL), 0) << "the program did not run on";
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
    const auto started = morvek::platform::start_watched_process(
        self, self.parent_path(), {"--gtest_filter=sign_of_life_child.DISABLED_reports_and_fails", "--gtest_also_run_disabled_tests"},
        morvek::test::must_happen_within);
    EXPECT_EQ(started.outcome, outcome_t::running) << "exit code " << started.exit_code;
}

} // namespace
