#include "fuzz/fuzz_guard.h"

#include "support/text_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;
using morvek::fuzz::fuzz_guard;

// Input n: 8 MiB of one letter, so that a saved mixture of two inputs shows.
std::string input_number(std::uint64_t n)
{
    return std::string(8 << 20, static_cast<char>('a' + n % 26));
}

// Runs inputs one after another in a child process under a guard whose limit every input
// exceeds, as a slow reader would; the watcher saves one of them and ends the child.
int run_inputs_past_the_limit(const fs::path& folder)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open((folder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        fuzz_guard guard("guard", folder, std::chrono::milliseconds(0));
        // Bounded: the watcher looks every 100 ms and every input runs past the limit.
        for (std::uint64_t n = 0; n < 100000; ++n) {
            const auto input = input_number(n);
            guard.begin(input, n);
            const auto started = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(2)) {
            }
            guard.end();
        }
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(fuzz_guard, saves_the_whole_input_that_ran_too_long_while_the_next_waits)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const int status = run_inputs_past_the_limit(folder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EXIT_FAILURE);

    const auto err = morvek::test::read_text(folder / "stderr");
    std::smatch saved;
    ASSERT_TRUE(std::regex_search(err, saved, std::regex("input ([0-9]+) saved to ([^\n]+)\n"))) << err;
    EXPECT_EQ(saved[2].str(), (folder / "fuzz-guard-finding.bin").string());
    const auto finding = morvek::test::read_text(folder / "fuzz-guard-finding.bin");
    const auto expected = input_number(std::stoull(saved[1].str()));
    ASSERT_EQ(finding.size(), expected.size());
    EXPECT_EQ(std::count(finding.begin(), finding.end(), expected.front()), std::ssize(expected))
        << "input " << saved[1].str() << " was saved mixed with another";
}

} // namespace
