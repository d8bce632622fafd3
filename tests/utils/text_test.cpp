/*
 * Tests the text helpers and sha1_digest, mostly through tables of rows. These cover hex in and
 * out, hashing, copying and resetting a digest, splitting on a separator, trimming white space,
 * shortening UTF-8 text without breaking a character, and conversions between std, UTF-8 and Qt
 * strings.
 */
#include "utils/src/sha1_digest.h"
#include "utils/src/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using morvek::utils::sha1_digest;

// Each byte gives two digits, so 0x00 keeps its leading zero and no bytes give an empty string.
TEST(to_hex, writes_two_lower_case_digits_a_byte)
{
    EXPECT_EQ(morvek::utils::to_hex(std::vector<std::uint8_t>{}), "");
    EXPECT_EQ(morvek::utils::to_hex(std::vector<std::uint8_t>{0x00, 0xab, 0xff}), "00abff");
}

struct hex_row {
    const char* name;
    std::string text;
    std::vector<std::uint8_t> bytes;
};

class from_hex : public ::testing::TestWithParam<hex_row> {};

TEST_P(from_hex, reads_exactly_forty_hex_digits_or_gives_the_empty_digest)
{
    // Any text that is not exactly forty hex digits, in either case, must give the empty digest,
    // whose bytes are none at all.
    const auto digest = sha1_digest::from_hex(GetParam().text);
    EXPECT_EQ(std::vector<std::uint8_t>(digest.bytes().begin(), digest.bytes().end()), GetParam().bytes);
    // empty() must agree with the byte count, so a digest with bytes is never empty.
    EXPECT_EQ(digest.empty(), GetParam().bytes.empty());
}

// SHA-1 of "abc".
const std::string abc_hex = "a9993e364706816aba3e25717850c26c9cd0d89d";
// abc_hex read two digits a byte, and the result the forty-digit and upper-case rows expect.
const std::vector<std::uint8_t> abc_bytes = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                             0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};

// Each refused row is wrong in one way only. "abc" has odd length, "00abff" has the wrong count,
// and 4 << 20 is 4194304 digits, even but far past forty. A '+' or a blank opening a pair must be
// refused even though the rest is valid.
INSTANTIATE_TEST_SUITE_P(
    table, from_hex,
    ::testing::Values(hex_row{"empty", "", {}}, hex_row{"odd_length", "abc", {}},
                      hex_row{"forty_digits", abc_hex, abc_bytes},
                      hex_row{"upper_case", "A9993E364706816ABA3E25717850C26C9CD0D89D", abc_bytes},
                      hex_row{"fewer_bytes", "00abff", {}},
                      hex_row{"two_digits_short", abc_hex.substr(2), {}},
                      hex_row{"two_digits_more", abc_hex + "00", {}},
                      hex_row{"megabytes_of_digits", std::string(4 << 20, 'a'), {}},
                      hex_row{"not_hex_first", "zz" + abc_hex.substr(2), {}},
                      hex_row{"not_hex_last", abc_hex.substr(0, 39) + "g", {}},
                      hex_row{"sign_in_a_pair", "+f" + abc_hex.substr(2), {}},
                      hex_row{"blank_in_a_pair", " f" + abc_hex.substr(2), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Hashing "abc" must give the known digest, read back from its hex as an equal digest, and match
// of() on the same three bytes.
TEST(sha1_digest, round_trips_and_copies_carry_only_bytes)
{
    sha1_digest digest;
    digest.add_data(std::string_view("abc"));
    digest.finalize();
    EXPECT_EQ(digest.to_hex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1_digest::from_hex(digest.to_hex()), digest);
    EXPECT_EQ(sha1_digest::of(std::vector<std::uint8_t>{'a', 'b', 'c'}), digest);

    sha1_digest source;
    source.add_data(std::string_view("ab"));
    // The copy is taken after "ab". The source then gets "c" and must still equal the digest of
    // "abc", so the copy's own input cannot reach it.
    sha1_digest copy = source;
    copy.add_data(std::string_view("zzz"));
    copy.finalize();
    source.add_data(std::string_view("c"));
    source.finalize();
    EXPECT_EQ(source, digest) << "hashing into a copy disturbed the source";
    EXPECT_NE(copy, digest);

    // After reset the digest must be empty and equal a newly made one.
    digest.reset();
    EXPECT_TRUE(digest.empty());
    EXPECT_EQ(digest, sha1_digest());
}

struct split_row {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
};

class split : public ::testing::TestWithParam<split_row> {};

TEST_P(split, keeps_empty_pieces)
{
    // Empty text gives one empty piece, not none, and a separator at the end gives an empty last
    // piece.
    EXPECT_EQ(morvek::utils::split(GetParam().text, "."), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    table, split,
    ::testing::Values(split_row{"three", "1.2.3", {"1", "2", "3"}}, split_row{"empty", "", {""}},
                      split_row{"empty_middle", "a..b", {"a", "", "b"}},
                      split_row{"trailing", "a.", {"a", ""}}, split_row{"none", "abc", {"abc"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct trim_row {
    const char* name;
    std::string text;
    std::string trimmed;
};

class trim : public ::testing::TestWithParam<trim_row> {};

// Only space, tab, newline, vertical tab, form feed and carriage return go, from both ends. A byte
// above 0x7f stays, as the "high_byte_kept" row shows with its leading 0xa0 kept and its trailing
// space removed.
TEST_P(trim, removes_c_locale_white_space_only)
{
    auto text = GetParam().text;
    morvek::utils::trim(text);
    EXPECT_EQ(text, GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    table, trim,
    ::testing::Values(trim_row{"both_ends", " \tvalue x\r\n", "value x"},
                      trim_row{"only_space", " \t\n\v\f\r", ""},
                      trim_row{"high_byte_kept", "\xa0value ", "\xa0value"},
                      trim_row{"nothing", "value", "value"}),
    [](const auto& info) { return std::string(info.param.name); });

struct shortened_row {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string shown;
};

class shortened : public ::testing::TestWithParam<shortened_row> {};

TEST_P(shortened, keeps_the_start_and_whole_characters)
{
    // The kept part is at most limit bytes and ends on a character boundary, and "..." is added
    // only when something was cut.
    EXPECT_EQ(morvek::utils::shortened(GetParam().text, GetParam().limit), GetParam().shown);
}

// The same cut, without the mark of one: what a text cut to fit a field keeps.
TEST_P(shortened, whole_characters_within_the_limit_are_the_start_it_keeps)
{
    const auto& row = GetParam();
    // A row is cut when its text is longer than its limit in bytes. Then the expected start is
    // shown less its three-byte mark, so "abcd" with limit 3 keeps "abc".
    const bool cut = row.text.size() > row.limit;
    const auto kept = cut ? row.shown.substr(0, row.shown.size() - 3) : row.shown;
    EXPECT_EQ(morvek::utils::whole_characters_within(row.text, row.limit), kept);
}

// "three_byte_character" is two characters of three bytes each, six bytes in all. With limit 5 the
// second would end at byte 6, so only the first is kept. In "four_byte_character_alone" no whole
// character fits in 3 bytes, so only the mark is left.
INSTANTIATE_TEST_SUITE_P(
    table, shortened,
    ::testing::Values(shortened_row{"within_the_limit", "abc", 3, "abc"},
                      shortened_row{"one_beyond", "abcd", 3, "abc..."},
                      shortened_row{"empty", "", 0, ""},
                      // "é" is two bytes: a cut after its first byte moves before it.
                      shortened_row{"cut_inside_a_character", "a\xc3\xa9z", 2, "a..."},
                      shortened_row{"cut_after_a_character", "a\xc3\xa9z", 3, "a\xc3\xa9..."},
                      shortened_row{"three_byte_character", "\xe2\x82\xac\xe2\x82\xac", 5, "\xe2\x82\xac..."},
                      shortened_row{"four_byte_character_alone", "\xf0\x9f\x98\x80", 3, "..."}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a limit, 200 bytes are kept. Text of exactly 200 bytes is unchanged, and 100000 bytes
// become the first 200 plus the mark.
TEST(shortened_default, quotes_200_bytes)
{
    EXPECT_EQ(morvek::utils::shortened(std::string(200, 'x')), std::string(200, 'x'));
    EXPECT_EQ(morvek::utils::shortened(std::string(100000, 'x')), std::string(200, 'x') + "...");
}

TEST(conversions, stop_at_nul_and_keep_utf8)
{
    // The five-unit string holds a NUL at index 2, and the conversion stops there, giving "ab".
    EXPECT_EQ(morvek::utils::to_string(std::u8string(u8"ab\0cd", 5)), "ab");
    const std::string utf8 = "Gr\xc3\xbc\xc3\x9f" "e";
    EXPECT_EQ(morvek::utils::to_qstring(utf8), QStringLiteral(u"Grüße"));
    EXPECT_EQ(morvek::utils::to_qstring(std::u16string(u"Grüße")), QStringLiteral(u"Grüße"));
    EXPECT_EQ(morvek::utils::format_to_qstring("/account/view/?id={}", 42),
              QStringLiteral("/account/view/?id=42"));
    // Through a path and back, the backslash is expected to come out as a forward slash, and the
    // UTF-8 part stays unchanged.
    EXPECT_EQ(morvek::utils::path_to_string(morvek::utils::path_from_string(utf8 + "/a\\b")),
              utf8 + "/a/b");
}

} // namespace
