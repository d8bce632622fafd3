/*
 * Checks reply_ceiling against a table of replies: bytes received after the headers are weighed
 * against the body they carried, so ordinary chunking and compression pass while framing that
 * dwarfs its body is refused; announced lengths and bodies are refused only past the ceiling.
 */
#include "core/src/net/reply_ceiling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace {

using morvek::core::reply_ceiling;

constexpr std::int64_t mib = 1024 * 1024;

// What came in for a reply after its headers, and the body it gave.
struct framing_row {
    const char* name;
    std::int64_t ceiling;
    std::int64_t received;
    std::int64_t body;
    bool refused;
};

// gtest prints the row's name rather than its raw bytes.
void PrintTo(const framing_row& row, std::ostream* out) { *out << row.name; }

class reply_ceiling_framing : public ::testing::TestWithParam<framing_row> {};

TEST_P(reply_ceiling_framing, bounds_what_comes_beside_the_body)
{
    const auto& row = GetParam();
    EXPECT_EQ(reply_ceiling(row.ceiling).refuses_framing(row.received, row.body), row.refused);
}

INSTANTIATE_TEST_SUITE_P(
    rows, reply_ceiling_framing,
    ::testing::Values(
        // 64 KiB chunks, each with "10000\r\n" before and "\r\n" after.
        framing_row{"body_in_64_kib_chunks", 64 * mib, 64 * mib + 1024 * 9, 64 * mib, false},
        framing_row{"body_in_100_byte_chunks", 64 * mib, 64 * mib + (64 * mib / 100) * 6, 64 * mib, false},
        framing_row{"body_in_one_byte_chunks", 64 * mib, 64 * mib * 6, 64 * mib, true},
        framing_row{"compressed_body", 4 * mib, 1 * mib, 4 * mib, false},
        framing_row{"chunk_extension_without_end_a_mebibyte_in", 256 * mib, mib, 0, false},
        framing_row{"chunk_extension_without_end_past_a_mebibyte", 256 * mib, mib + 1, 0, true},
        framing_row{"chunk_extension_without_end_after_a_block", 64 * mib, 2 * mib + 1024, 1024, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(reply_ceiling, refuses_an_announced_length_or_a_body_only_past_the_ceiling)
{
    // The ceiling is inclusive: with a ceiling of 64, a value of 64 passes and 65 is refused.
    const reply_ceiling ceiling(64);
    EXPECT_FALSE(ceiling.refuses_announced(64));
    EXPECT_TRUE(ceiling.refuses_announced(65));
    EXPECT_FALSE(ceiling.refuses_body(64));
    EXPECT_TRUE(ceiling.refuses_body(65));
}

} // namespace
