/*
 * Table-driven checks of two quoting helpers. quote_arguments joins byte-string arguments into one
 * wide command line, and quote_program_path wraps a program path in quotes only when it has to;
 * each row's name becomes its test's name.
 */
#include "platform/src/command_line_quoting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One case: the arguments in order, and the exact wide line they must join into.
struct arguments_row {
    const char* name;
    std::vector<std::string> arguments;
    std::wstring line;
};

class quote_arguments : public ::testing::TestWithParam<arguments_row> {};

TEST_P(quote_arguments, joins_into_a_line_the_program_splits_back)
{
    EXPECT_EQ(morvek::platform::quote_arguments(GetParam().arguments), GetParam().line);
}

// Backslashes matter only before a quote. In the doubled row, two backslashes and a quote become
// five backslashes and the quote: the two are doubled to four and one more escapes the quote. A
// quoted argument's trailing backslash is written after the closing quote, so it cannot escape
// that quote. Each byte widens to the wide character of the same value.
INSTANTIATE_TEST_SUITE_P(
    table, quote_arguments,
    ::testing::Values(
        arguments_row{"nothing", {}, L""},
        arguments_row{"plain_arguments_keep_order", {"-t:abc", "user", "-wl"},
                      L"-t:abc user -wl"},
        arguments_row{"quote_is_escaped", {"a\"b"}, L"a\\\"b"},
        arguments_row{"backslashes_before_a_quote_are_doubled", {"a\\\\\"b"},
                      L"a\\\\\\\\\\\"b"},
        arguments_row{"backslashes_elsewhere_stay", {"C:\\game\\data"}, L"C:\\game\\data"},
        arguments_row{"space_is_quoted", {"two words"}, L"\"two words\""},
        arguments_row{"tab_is_quoted", {"a\tb"}, L"\"a\tb\""},
        arguments_row{"trailing_backslash_stays_outside", {"C:\\my games\\"},
                      L"\"C:\\my games\"\\"},
        arguments_row{"empty_becomes_two_quotes", {"x", "", "y"}, L"x \"\" y"},
        arguments_row{"bytes_widen_one_to_one", {"\xc3\xa9"}, L"\u00c3\u00a9"}),
    [](const auto& info) { return std::string(info.param.name); });

struct program_row {
    const char* name;
    std::string program;
    std::wstring quoted;
};

class quote_program_path : public ::testing::TestWithParam<program_row> {};

TEST_P(quote_program_path, quotes_only_an_unquoted_path_with_a_space)
{
    EXPECT_EQ(morvek::platform::quote_program_path(GetParam().program), GetParam().quoted);
}

// A path is quoted only if it holds a space, not a tab, and neither starts nor ends with a quote,
// so a path already quoted is left as it is.
INSTANTIATE_TEST_SUITE_P(
    table, quote_program_path,
    ::testing::Values(program_row{"empty", "", L""},
                      program_row{"no_space", "/games/client.exe", L"/games/client.exe"},
                      program_row{"tab_does_not_count", "/a\tb", L"/a\tb"},
                      program_row{"space", "/my games/client.exe", L"\"/my games/client.exe\""},
                      program_row{"quoted_in_front", "\"/my games/x", L"\"/my games/x"},
                      program_row{"quoted_at_the_end", "/my games/x\"", L"/my games/x\""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
