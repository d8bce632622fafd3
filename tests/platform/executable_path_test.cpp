// The running program's own path stays the one it was started from after a self-update has
// renamed the running file aside, so that the restart starts the new launcher.

#include "platform/src/executable_path.h"
#include "support/wait_bounds.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr auto child_report_variable = "MORVEK_EXECUTABLE_PATH_REPORT";

std::string read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// Runs only inside the copy that the test below starts: it asks for its path, moves its own file
// aside as the self-update does with the running launcher, and reports what it is told then.
TEST(executable_path_child, after_the_running_file_is_moved_aside)
{
    const char* report = std::getenv(child_report_variable);
    if (!report) GTEST_SKIP() << "started by executable_path.is_the_start_path_after_a_swap";
    const auto at_start = morvek::platform::executable_path();
    ASSERT_TRUE(at_start.has_value());
    fs::path backup = *at_start;
    backup += ".bak";
    fs::rename(*at_start, backup);
    const auto after_swap = morvek::platform::executable_path();
    std::ofstream(report) << at_start->string() << '\n' << (after_swap ? after_swap->string() : "") << '\n';
}

TEST(executable_path, is_the_start_path_after_a_swap)
{
    QTemporaryDir dir;
    const fs::path program = dir.filePath("runner").toStdString();
    const fs::path report = dir.filePath("report.txt").toStdString();
    fs::copy_file(fs::read_symlink("/proc/self/exe"), program);
    fs::permissions(program, fs::perms::owner_all);
    const auto expected = fs::canonical(program).string();

    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(child_report_variable, QString::fromStdString(report.string()));
    child.setProcessEnvironment(environment);
    child.start(QString::fromStdString(program.string()),
                {"--gtest_filter=executable_path_child.after_the_running_file_is_moved_aside"});
    ASSERT_TRUE(child.waitForFinished(morvek::test::must_happen_within_ms));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    EXPECT_EQ(read(report), expected + '\n' + expected + '\n');
}
