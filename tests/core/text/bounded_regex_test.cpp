#include "core/src/text/bounded_regex.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using morvek::core::compile_bounded_regex;

// What the process writes to its standard error while the work runs.
template <typename Work>
std::string stderr_of(Work&& work)
{
    QTemporaryDir dir;
    const auto path = dir.filePath("stderr").toStdString();
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(file, 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    work();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(bounded_regex, a_refused_pattern_writes_nothing_to_stderr)
{
    const auto written = stderr_of([] {
        EXPECT_EQ(compile_bounded_regex("("), nullptr);
        EXPECT_EQ(compile_bounded_regex("(a)\\1"), nullptr);
        EXPECT_EQ(compile_bounded_regex("a(?=b)"), nullptr);
    });
    EXPECT_EQ(written, "");
}

TEST(bounded_regex, program_beyond_the_budget_is_refused)
{
    std::string pattern;
    for (int i = 0; i < 140; ++i) pattern += "x{1000}";
    EXPECT_NE(compile_bounded_regex(pattern), nullptr) << "RE2's default budget takes it";
    EXPECT_EQ(compile_bounded_regex(pattern, 1 << 20), nullptr);
}

// Bytes are characters, as they were for the ECMAScript grammar over char.
TEST(bounded_regex, matches_bytes)
{
    const auto dot = compile_bounded_regex("^.$");
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(re2::RE2::FullMatch("\xff", *dot));
    EXPECT_FALSE(re2::RE2::FullMatch("\xc3\xa9", *dot));
    const auto high = compile_bounded_regex("[\x80-\xff]+");
    ASSERT_NE(high, nullptr);
    EXPECT_TRUE(re2::RE2::FullMatch("\xc3\xa9", *high));
    EXPECT_FALSE(re2::RE2::FullMatch("e", *high));
}

// Linear matching: what a backtracking matcher needs 2^n steps for takes no time here.
TEST(bounded_regex, nested_repetition_over_a_long_text)
{
    const auto nested = compile_bounded_regex("^(a+)+$");
    ASSERT_NE(nested, nullptr);
    EXPECT_FALSE(re2::RE2::FullMatch(std::string(100000, 'a') + "!", *nested));
    EXPECT_TRUE(re2::RE2::FullMatch(std::string(100000, 'a'), *nested));
}

} // namespace
