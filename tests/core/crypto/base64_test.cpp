/*
 * Compares base64_encode with OpenSSL's EVP_EncodeBlock output cut into 72-character lines, each
 * ending in "\n", and checks that base64_decode_bytes gives the bytes back. It also checks
 * base64_decode, which skips characters outside the alphabet, and base64_decode_start, which
 * decodes only the groups that hold a given number of bytes.
 */
#include "core/src/crypto/base64.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Bytes i * 37 + 11 taken modulo 256, so any length gives varied, repeatable input.
bytes counting(std::size_t n)
{
    bytes data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return data;
}

// OpenSSL's encoder writes one unbroken text; ours must be the same text cut every 72 characters.
std::string cut_reference(const bytes& data)
{
    // Four characters for each three bytes, rounded up, plus one for the terminating zero
    // EVP_EncodeBlock writes; resizing to its return value drops that zero. For 55 bytes this is 4
    // * 19 + 1 = 77, and 76 characters remain.
    std::string plain(4 * ((data.size() + 2) / 3) + 1, '\0');
    plain.resize(static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(plain.data()), data.data(), static_cast<int>(data.size()))));
    std::string lines;
    // The 76 characters of that example become a line of 72 and a line of 4. For no bytes this
    // would give an empty text, while base64_encode gives "\n"; that case is tested on its own
    // below.
    for (std::size_t i = 0; i < plain.size(); i += 72) lines += plain.substr(i, 72) + "\n";
    return lines;
}

class encode_length : public ::testing::TestWithParam<std::size_t> {};

TEST_P(encode_length, is_the_reference_text_in_lines_of_72)
{
    const auto data = counting(GetParam());
    const auto text = morvek::core::base64_encode(data);
    EXPECT_EQ(text, cut_reference(data));
    EXPECT_EQ(morvek::core::base64_decode_bytes(text), data);
}

// 54 bytes fill exactly one line, 55 start a second; 108 fill two.
INSTANTIATE_TEST_SUITE_P(table, encode_length,
                         ::testing::Values(1u, 2u, 3u, 53u, 54u, 55u, 91u, 107u, 108u, 109u, 500u));

TEST(base64, no_bytes_give_a_single_line_break)
{
    EXPECT_EQ(morvek::core::base64_encode(bytes{}), "\n");
    EXPECT_TRUE(morvek::core::base64_decode_bytes("").empty());
    EXPECT_TRUE(morvek::core::base64_decode_bytes("\n").empty());
}

struct decode_row {
    const char* name;
    std::string text;
    std::string decoded;
};

class lenient_decode : public ::testing::TestWithParam<decode_row> {};

TEST_P(lenient_decode, skips_what_is_not_in_the_alphabet)
{
    EXPECT_EQ(morvek::core::base64_decode(GetParam().text), GetParam().decoded);
}

// "aGVsbG8gd" holds two whole groups for "hello " and one character left over, which carries only
// 6 bits and so gives no byte.
INSTANTIATE_TEST_SUITE_P(
    table, lenient_decode,
    ::testing::Values(decode_row{"plain", "aGVsbG8=", "hello"},
                      decode_row{"without_padding", "aGVsbG8", "hello"},
                      decode_row{"line_breaks_anywhere", "aG\nVs\r\nbG8=\n", "hello"},
                      decode_row{"blanks_and_stray_characters", " aGV*sbG8 = ", "hello"},
                      decode_row{"padding_in_the_middle_is_skipped", "aG=Vs=bG8", "hello"},
                      decode_row{"nothing_usable", "!!!\n", ""},
                      decode_row{"incomplete_last_group", "aGVsbG8gd", "hello "}),
    [](const auto& info) { return std::string(info.param.name); });

struct start_row {
    const char* name;
    std::string text;
    std::size_t bytes;
    std::string decoded;
};

class decode_start : public ::testing::TestWithParam<start_row> {};

// Whole groups of four characters: the bytes asked for, rounded up to the group that holds them.
TEST_P(decode_start, decodes_the_groups_that_hold_the_bytes_asked_for)
{
    EXPECT_EQ(morvek::core::base64_decode_start(GetParam().text, GetParam().bytes), GetParam().decoded);
}

// Three bytes fit in the first group. Four need the second group, which brings six bytes, "hello
// ". Asking for more than the 11 bytes the text holds gives all of them.
INSTANTIATE_TEST_SUITE_P(
    table, decode_start,
    ::testing::Values(start_row{"one_group", "aGVsbG8gd29ybGQ=", 3, "hel"},
                      start_row{"into_the_second_group", "aGVsbG8gd29ybGQ=", 4, "hello "},
                      start_row{"line_breaks_are_counted_out", "aG\nVs\r\nbG8g\nd29y\nbGQ=\n", 5, "hello "},
                      start_row{"stray_characters_are_counted_out", " aGV*sbG8 gd29ybGQ=", 6, "hello "},
                      start_row{"more_than_the_text_holds", "aGVsbG8gd29ybGQ=", 100, "hello world"},
                      start_row{"exactly_what_the_text_holds", "aGVsbG8gd29ybGQ=", 11, "hello world"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
