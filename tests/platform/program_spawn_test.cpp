// The one start path refusing a start: the error it gives is the first that stopped the start's
// preparation, never a mix of several.

#include "platform/src/linux/program_spawn.h"
#include "support/wait_bounds.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What this process's address space holds now, in bytes.
rlim_t address_space_in_use()
{
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

constexpr std::size_t long_folder_length = 64 << 20;
constexpr rlim_t room_left = 16 << 20;

// Run as a program of its own by the test below. Two things stand in the start's way: a channel
// number beyond any descriptor this process may hold, and a working folder too long to be copied
// into the little memory left to the process. It prints the start's error number.
TEST(refused_start_child, DISABLED_prints_the_error_of_the_start)
{
    const fs::path long_folder = "/" + std::string(long_folder_length, 'a');
    const int beyond_every_descriptor = std::numeric_limits<int>::max();
    rlimit unbounded{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &unbounded), 0);
    rlimit bounded = unbounded;
    bounded.rlim_cur = address_space_in_use() + room_left;
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &bounded), 0) << std::strerror(errno);
    const auto started = morvek::platform::spawn_program("/bin/true", long_folder, {}, beyond_every_descriptor);
    ::setrlimit(RLIMIT_AS, &unbounded);
    std::printf("%d\n", started ? 0 : started.error().value());
    std::fflush(stdout);
    std::_Exit(0);
}

TEST(refused_start, reports_the_first_failure_s_error)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    // An allocation that cannot be made is answered with null, as the C library's own allocator
    // answers it, rather than ending the program.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":allocator_may_return_null=1");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=refused_start_child.DISABLED_prints_the_error_of_the_start",
                 "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForFinished(morvek::test::must_happen_within_ms)) << "the child did not end";
    const auto output = child.readAllStandardOutput();
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString() << child.readAllStandardError().toStdString();
    const auto lines = output.trimmed().split('\n');
    const int error = lines.last().toInt();
    EXPECT_EQ(error, EBADF) << "the start said \"" << std::strerror(error) << "\" (" << error
                            << ") instead of the channel's \"" << std::strerror(EBADF) << "\"";
}

} // namespace
