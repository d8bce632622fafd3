/*
 * Tests compile_bounded_regex, which returns an RE2 for a pattern, or null when RE2 refuses the
 * pattern or its compiled program exceeds a memory budget. Direct tests check that a refusal
 * writes nothing to stderr, that a budget argument is stricter than RE2's default, and that
 * matching is bytewise and linear-time. A parameterised table lists each point where RE2 departs
 * from the ECMAScript grammar. For each row it checks RE2's outcome, checks that the suggested
 * replacement does what ECMAScript did, and checks that the header and the README's "Filter
 * grammar" section both quote the pattern. A last test shows one refused pattern failing
 * read_file_filters for a whole list.
 */
#include "core/src/patch/file_filter.h"
#include "core/src/text/bounded_regex.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

using morvek::core::compile_bounded_regex;

// What the process writes to its standard error while the work runs.
template <typename Work>
std::string stderr_of(Work&& work)
{
    // The directory and the capture file are removed when this returns, after the file has been
    // read.
    QTemporaryDir dir;
    const auto path = dir.filePath("stderr").toStdString();
    // Mode 0600 lets only the owner read or write the capture file.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(file, 0);
    // A duplicate of the real stderr lets it be restored afterwards. Meanwhile dup2 points
    // descriptor 2 at the file, so any write to stderr during work lands there.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    work();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    // The file is read only after stderr is restored and both descriptors are closed.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A refusal may be reported only through a null result. An unbalanced group, a back-reference and
// a look-ahead must each return null and print nothing.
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
    // 140 copies of "x{1000}" make a program of 140,000 literal steps. RE2's default budget
    // compiles it, but a budget of 1 << 20 refuses it, so the second argument really narrows the
    // limit.
    std::string pattern;
    for (int i = 0; i < 140; ++i) pattern += "x{1000}";
    EXPECT_NE(compile_bounded_regex(pattern), nullptr) << "RE2's default budget takes it";
    EXPECT_EQ(compile_bounded_regex(pattern, 1 << 20), nullptr);
}

// Bytes are characters, as they were for the ECMAScript grammar over char.
TEST(bounded_regex, matches_bytes)
{
    // "." takes exactly one byte: the single byte 0xff matches, the two-byte text does not, and a
    // class of high bytes matches both of its bytes.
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
    // Both the failing and the matching case run over 100,000 bytes. There is no timer, so a slow
    // matcher shows only as a slow test.
    const auto nested = compile_bounded_regex("^(a+)+$");
    ASSERT_NE(nested, nullptr);
    EXPECT_FALSE(re2::RE2::FullMatch(std::string(100000, 'a') + "!", *nested));
    EXPECT_TRUE(re2::RE2::FullMatch(std::string(100000, 'a'), *nested));
}

// Where RE2 parts from the ECMAScript grammar that the servers' filters were written for. Every row
// is written down in the header and in the README, so the documentation cannot drift from RE2.
enum class outcome_t { refused, found, not_found };

// One grammar difference: pattern and text go through outcome_of, and outcome is what RE2 must
// give.
struct grammar_row {
    const char* name;
    std::string pattern;
    std::string text;
    outcome_t outcome;
    // Whether an ECMAScript matcher finds the text: what the form to write instead must do.
    bool ecmascript_finds;
    // The form the documentation suggests instead; rows without one have no replacement, so only
    // RE2's outcome and the documentation are checked.
    std::optional<std::string> instead;
};

// Failures name the row instead of dumping its bytes.
void PrintTo(const grammar_row& row, std::ostream* out)
{
    *out << row.name;
}

// Compiles under the same budget that file filters use, so a pattern refused here is refused as a
// filter.
outcome_t outcome_of(const std::string& pattern, const std::string& text)
{
    const auto expression = compile_bounded_regex(pattern, morvek::core::file_filter_memory_budget);
    if (!expression) return outcome_t::refused;
    // Filters search, as match_file_filter does.
    return re2::RE2::PartialMatch(text, *expression) ? outcome_t::found : outcome_t::not_found;
}

// Reads a file under MORVEK_SOURCE_DIR in binary; a missing file yields an empty string, so the
// find checks fail instead of the test crashing.
std::string text_of_file(const std::string& relative_path)
{
    std::ifstream in(std::string(MORVEK_SOURCE_DIR) + "/" + relative_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the text from the "## title" heading line up to the next "## " heading, or to the end.
// Searching from start + 1 skips the section's own heading. The result is empty when the heading
// is absent.
std::string readme_section(const std::string& title)
{
    const auto readme = text_of_file("README.md");
    const auto start = readme.find("\n## " + title + "\n");
    if (start == std::string::npos) return {};
    const auto end = readme.find("\n## ", start + 1);
    return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class filter_grammar : public ::testing::TestWithParam<grammar_row> {};

TEST_P(filter_grammar, re2_gives_the_stated_outcome)
{
    EXPECT_EQ(outcome_of(GetParam().pattern, GetParam().text), GetParam().outcome);
}

// For example, "a.b" over "a\rb": RE2's dot matches the carriage return, but ECMAScript's does
// not. So "a[^\r\n]b" must find nothing there.
TEST_P(filter_grammar, the_form_to_write_instead_does_what_ecmascript_did)
{
    if (!GetParam().instead) return;
    const auto expected = GetParam().ecmascript_finds ? outcome_t::found : outcome_t::not_found;
    EXPECT_EQ(outcome_of(*GetParam().instead, GetParam().text), expected) << *GetParam().instead;
}

TEST_P(filter_grammar, the_header_names_the_pattern)
{
    EXPECT_NE(text_of_file("source/core/src/text/bounded_regex.h").find(GetParam().pattern), std::string::npos);
}

// The pattern must appear between backquotes inside the section; a mention elsewhere in the README
// does not count.
TEST_P(filter_grammar, the_readme_names_the_pattern_and_what_to_write_instead)
{
    const auto section = readme_section("Filter grammar");
    EXPECT_NE(section.find("`" + GetParam().pattern + "`"), std::string::npos);
    if (GetParam().instead) {
        EXPECT_NE(section.find("`" + *GetParam().instead + "`"), std::string::npos) << *GetParam().instead;
    }
}

// For count_above_1000, RE2 refuses a repeat count above 1000, so "(?:a{1000})a" stands in for the
// same 1001 letters. For escaped_z, RE2 reads "\z" as end of text, so "a\z" finds nothing in "az".
INSTANTIATE_TEST_SUITE_P(
    rows, filter_grammar,
    ::testing::Values(
        grammar_row{"unicode_escape", R"(\u0041)", "A", outcome_t::refused, true, R"(\x41)"},
        grammar_row{"control_escape", R"(\cA)", "\x01", outcome_t::refused, true, R"(\x01)"},
        grammar_row{"backspace_in_a_class", R"([\b])", "\b", outcome_t::refused, true, R"([\x08])"},
        grammar_row{"class_of_any_character", "[^]", "\n", outcome_t::refused, true, R"([\x00-\xff])"},
        grammar_row{"count_above_1000", "a{1001}", std::string(1001, 'a'), outcome_t::refused, true,
                    "(?:a{1000})a"},
        grammar_row{"count_of_1000", "a{1000}", std::string(1000, 'a'), outcome_t::found, true, std::nullopt},
        grammar_row{"back_reference", R"((a)\1)", "aa", outcome_t::refused, true, std::nullopt},
        grammar_row{"look_ahead", "a(?=b)", "ab", outcome_t::refused, true, std::nullopt},
        grammar_row{"negative_look_ahead", "a(?!b)", "ac", outcome_t::refused, true, std::nullopt},
        grammar_row{"look_behind", "(?<=a)b", "ab", outcome_t::refused, true, std::nullopt},
        grammar_row{"negative_look_behind", "(?<!a)b", "cb", outcome_t::refused, true, std::nullopt},
        grammar_row{"dot_matches_a_carriage_return", "a.b", "a\rb", outcome_t::found, false,
                    R"(a[^\r\n]b)"},
        grammar_row{"dot_stops_at_a_line_feed", "a.b", "a\nb", outcome_t::not_found, false, R"(a[^\r\n]b)"},
        grammar_row{"space_class_leaves_out_the_vertical_tab", R"(\s)", "\v", outcome_t::not_found, true,
                    R"([\s\x0b])"},
        grammar_row{"letter_without_an_escape", R"(\e)", "e", outcome_t::refused, true, "e"},
        grammar_row{"escaped_z_is_the_end_of_the_text", R"(a\z)", "az", outcome_t::not_found, true, "az"},
        grammar_row{"escaped_a_is_the_start_of_the_text", R"(\Aa)", "Aa", outcome_t::not_found, true, "Aa"},
        grammar_row{"flags_that_ecmascript_refuses", "(?i)a", "A", outcome_t::found, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused pattern is enough for read_file_filters to return an error for the whole list. The
// message gives that entry's index from 0 (here 1, the second) and its pattern.
TEST(filter_grammar, one_refused_pattern_fails_the_whole_filter_list)
{
    const auto filters = morvek::core::read_file_filters(nlohmann::json::array(
        {{{"pattern", "^data/"}, {"type", "m"}}, {{"pattern", R"(\u0041)"}, {"type", "i"}}}));
    ASSERT_FALSE(filters);
    EXPECT_EQ(filters.error().message, R"(Invalid file filter regex: 1: \u0041)");
}

} // namespace
