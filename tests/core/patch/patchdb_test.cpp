/*
 * Tests the patch database reader, writer and file-filter reader with GoogleTest. Documents are
 * built either as nlohmann JSON values (file_object, document_with) or as raw text (db_text,
 * one_file, database_with_unused). Where it matters, the same input goes through the document,
 * text and device readers, which must agree on the result and on the exact error message.
 * Parameterized suites hold one row per case and print only the row's name. Memory checks start a
 * memory_watch only after the input text or file exists, so the peak counts only the reader's
 * work; writer tests compare the streamed text with the document's dump and read it back.
 */
#include "core/src/patch/file_filter.h"
#include "core/src/patch/patchdb_reader.h"
#include "core/src/patch/patchdb_save.h"
#include "support/bounded_run.h"
#include "support/memory_watch.h"
#include "support/patchdb_json.h"
#include "utils/src/text.h"

#include <QCryptographicHash>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using morvek::core::file_filter_type;
using morvek::core::patchdb;

// Two different 40-character hex digests, used wherever a valid checksum is needed; tests tell
// blocks apart by which of the two they hold.
const std::string digest_a = "0123456789abcdef0123456789abcdef01234567";
const std::string digest_b = "89abcdef0123456789abcdef0123456789abcdef";

// Blocks alternate digest_a, digest_b, digest_a and so on, so block_count 3 gives [a, b, a] and
// blocks[1] is digest_b, as the round-trip test checks. Callers pick size and block_count to land
// on either side of the block-count rule.
json file_object(const std::string& path, std::int64_t size, int block_count)
{
    json blocks = json::array();
    for (int i = 0; i < block_count; ++i) blocks.push_back(i % 2 == 0 ? digest_a : digest_b);
    return json{{"checksum", digest_a}, {"path", path}, {"size", size}, {"blocks", blocks}};
}

// Wraps a file list in a version-1 document with database version r1. block_size defaults to 4096,
// which the mismatch messages of the block-count rows assume.
json document_with(json files, std::int64_t block_size = 4096)
{
    return json{{"version", 1},
                {"patchdb", {{"version", "r1"}, {"block_size", block_size}, {"files", std::move(files)}}}};
}

// ---- reader failures: one row per check, with the exact message ----

struct reader_row {
    // name labels the row in test names and in PrintTo. document is raw text, so a row can hold
    // text that is not JSON at all. message is the exact error that every reader must give.
    std::string name;
    std::string document;
    std::string message;
};

class patchdb_reader_failure : public ::testing::TestWithParam<reader_row> {};

// The document reader, the text reader (which never holds the document) and the file reader
// say the same.
TEST_P(patchdb_reader_failure, gives_code_2_and_the_message)
{
    // Parsing without exceptions gives a discarded value for the unparsable row, which the
    // document reader must still refuse with Failed to parse data.
    const auto document = json::parse(GetParam().document, nullptr, false);
    // The device reader reads from an in-memory buffer holding the same text, opened read-only
    // before the read.
    QBuffer device;
    device.setData(QByteArray::fromStdString(GetParam().document));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // All three results are built before any check. Each assertion streams the reader's label, so
    // a failure shows which reader disagreed.
    const std::vector<std::pair<const char*, morvek::core::patchdb_result>> results = {
        {"document", morvek::test::read_patchdb(document)},
        {"text", morvek::core::read_patchdb_text(GetParam().document)},
        {"device", morvek::core::read_patchdb_device(device)}};
    for (const auto& [reader, db] : results) {
        ASSERT_FALSE(db.has_value()) << reader;
        EXPECT_EQ(db.error().code, morvek::utils::error::parse_failed) << reader;
        // The code must equal parse_failed and also have the numeric value 2, which pins the value
        // itself and not only the enumerator.
        EXPECT_EQ(db.error().code.value(), 2) << reader;
        EXPECT_EQ(db.error().message, GetParam().message) << reader;
    }
}

// Lets GoogleTest print a row by its name instead of its whole document, which for some rows is
// long.
void PrintTo(const reader_row& row, std::ostream* out)
{
    *out << row.name;
}

// The rows write a digest that is not the point of the row as "00", short for a valid one.
std::string db_text(std::string patchdb_members)
{
    const std::string short_digest = R"("00")";
    for (auto at = patchdb_members.find(short_digest); at != std::string::npos;
         at = patchdb_members.find(short_digest, at)) {
        patchdb_members.replace(at, short_digest.size(), '"' + digest_a + '"');
    }
    return R"({"version": 1, "patchdb": {)" + patchdb_members + "}}";
}

// Wraps the members of a single file entry in a database with version r and block size 4096.
std::string one_file(const std::string& file_members)
{
    return db_text(R"("version": "r", "block_size": 4096, "files": [{)" + file_members + "}]");
}

// A complete, valid set of file members without a path. It is appended after a row's own path and
// mtime, so only the mtime is at fault.
const std::string good_file_members =
    R"("checksum": "0123456789abcdef0123456789abcdef01234567", "size": 5, "blocks": ["0123456789abcdef0123456789abcdef01234567"])";

// Rows follow the checks from the document's shape down to one block digest. Some rows pin the
// order of the checks: a bad block size is reported even when files come first, and among entries
// the first bad one in array order gives the message. The last two rows show that a repeated key
// keeps only its later value. 67108865 is one byte above 64 MiB, and 4294971392 is 2^32 + 4096. In
// the mismatch message the numbers are size, block count and block size: 4097 bytes need two
// 4096-byte blocks, and only one is given.
INSTANTIATE_TEST_SUITE_P(
    rows, patchdb_reader_failure,
    ::testing::Values(
        reader_row{"not_an_object", "[1, 2]", "Failed to parse data"},
        reader_row{"no_version", R"({"patchdb": {}})", "Missing data version"},
        reader_row{"version_zero", R"({"version": 0, "patchdb": {}})", "Invalid data version"},
        reader_row{"version_negative", R"({"version": -3, "patchdb": {}})", "Invalid data version"},
        reader_row{"version_text", R"({"version": "1.0", "patchdb": {}})", "Invalid data version"},
        reader_row{"version_fraction", R"({"version": 1.5, "patchdb": {}})", "Invalid data version"},
        reader_row{"version_two", R"({"version": 2, "patchdb": {}})", "Unknown data version: 2"},
        reader_row{"no_patchdb", R"({"version": 1})", "Missing patch database"},
        reader_row{"patchdb_not_object", R"({"version": 1, "patchdb": []})", "Invalid patch database"},
        reader_row{"no_db_version", db_text(R"("block_size": 1, "files": [])"),
                   "Incomplete patch database (version)"},
        reader_row{"no_block_size_nor_files", db_text(R"("version": "r")"),
                   "Incomplete patch database (block_size)"},
        reader_row{"no_files", db_text(R"("version": "r", "block_size": 1)"),
                   "Incomplete patch database (files)"},
        reader_row{"db_version_number", db_text(R"("version": 3, "block_size": 1, "files": [])"),
                   "Invalid patch database version"},
        reader_row{"dirty_not_bool", db_text(R"("version": "r", "is_dirty": 1, "block_size": 1, "files": [])"),
                   "Invalid dirty flag"},
        reader_row{"filters_hash_not_text",
                   db_text(R"("version": "r", "filters_hash": 5, "block_size": 1, "files": [])"),
                   "Invalid filters hash"},
        reader_row{"block_size_zero", db_text(R"("version": "r", "block_size": 0, "files": [])"),
                   "Invalid block size"},
        reader_row{"block_size_fraction", db_text(R"("version": "r", "block_size": 4096.5, "files": [])"),
                   "Invalid block size"},
        reader_row{"block_size_text", db_text(R"("version": "r", "block_size": "4096", "files": [])"),
                   "Invalid block size"},
        reader_row{"block_size_above_64_mib",
                   db_text(R"("version": "r", "block_size": 67108865, "files": [])"), "Invalid block size"},
        reader_row{"block_size_beyond_32_bits",
                   db_text(R"("version": "r", "block_size": 4294971392, "files": [])"), "Invalid block size"},
        reader_row{"files_not_array", db_text(R"("version": "r", "block_size": 1, "files": {})"),
                   "Invalid file list"},
        reader_row{"file_not_object", db_text(R"("version": "r", "block_size": 1, "files": [3])"),
                   "Missing file data"},
        reader_row{"file_without_blocks", one_file(R"("checksum": "00", "path": "a", "size": 0)"),
                   "Missing file data"},
        reader_row{"path_not_text", one_file(R"("checksum": "00", "path": 1, "size": 0, "blocks": [])"),
                   "Invalid file data"},
        reader_row{"size_fraction", one_file(R"("checksum": "00", "path": "a", "size": 1.5, "blocks": [])"),
                   "Invalid file data"},
        reader_row{"blocks_not_array", one_file(R"("checksum": "00", "path": "a", "size": 0, "blocks": "")"),
                   "Invalid file data"},
        reader_row{"checksum_not_hex", one_file(R"("checksum": "zz", "path": "d/a", "size": 0, "blocks": [])"),
                   "Invalid file checksum: d/a: zz"},
        reader_row{"size_negative", one_file(R"("checksum": "00", "path": "a", "size": -1, "blocks": [])"),
                   "Invalid file size: a: -1"},
        reader_row{"block_not_text", one_file(R"("checksum": "00", "path": "a", "size": 1, "blocks": [7])"),
                   "Invalid block data: a"},
        reader_row{"block_odd_length",
                   one_file(R"("checksum": "00", "path": "a", "size": 5000, "blocks": ["00", "abc"])"),
                   "Invalid block checksum: a[1]: abc"},
        reader_row{"mtime_text", one_file(R"("path": "a", "mtime": "now", )" + good_file_members),
                   "Invalid file mtime"},
        reader_row{"mtime_fraction", one_file(R"("path": "a", "mtime": 1.5, )" + good_file_members),
                   "Invalid file mtime"},
        reader_row{"size_above_blocks", one_file(R"("path": "big", "checksum": "00", "size": 4097, "blocks": ["00"])"),
                   "File size/blocksize mismatch: big: 4097; 1; 4096"},
        reader_row{"unparsable_text", R"({"version": 1, "patchdb": {"files": [)", "Failed to parse data"},
        reader_row{"files_before_a_bad_block_size",
                   db_text(R"("version": "r", "files": [{"path": "a", "checksum": "00", "size": 0, "blocks": []}], )"
                           R"("block_size": 0)"),
                   "Invalid block size"},
        reader_row{"mismatch_before_an_unreadable_entry",
                   db_text(R"("version": "r", "block_size": 4, "files": [)"
                           R"({"path": "first", "checksum": "00", "size": 9, "blocks": ["00"]}, 7])"),
                   "File size/blocksize mismatch: first: 9; 1; 4"},
        reader_row{"unreadable_entry_before_a_mismatch",
                   db_text(R"("version": "r", "block_size": 4, "files": [[], )"
                           R"({"path": "second", "checksum": "00", "size": 9, "blocks": ["00"]}])"),
                   "Missing file data"},
        reader_row{"second_patchdb_member_replaces_the_first",
                   R"({"version": 1, "patchdb": {"version": "r", "block_size": 4, "files": []}, "patchdb": 3})",
                   "Invalid patch database"},
        reader_row{"second_file_list_replaces_the_first",
                   db_text(R"("version": "r", "block_size": 4, "files": [], "files": [3])"), "Missing file data"}),
    [](const auto& info) { return info.param.name; });

// ---- members the reader does not use cost no more than a plain parse ----

constexpr std::int64_t mib = 1024 * 1024;

// Unused members in these rows hold about this much text, an array of empty objects.
constexpr std::size_t unused_member_bytes = 10 * mib;

// Builds [{},{},...] of about the given number of characters. It starts at three characters, adds
// three for each element while three more still fit below bytes, then closes the array. For bytes
// 10, [{} is 3 characters, then 6, then 9, and the closing ] makes 10.
std::string array_of_empty_objects(std::size_t bytes)
{
    std::string text = "[{}";
    text.reserve(bytes + 3);
    while (text.size() + 3 < bytes) text += ",{}";
    return text + "]";
}

// Two files, the first with a mtime; junk_member is put where the row says.
std::string database_with_unused(const std::string& junk_member, bool in_entry, bool at_top)
{
    // Only the first entry has an mtime, so comparing the results also covers that optional
    // member.
    const std::string entry_members = R"("checksum": ")" + digest_a + R"(", "path": "data/a.bin", "size": 5, )"
                                      R"("blocks": [")" + digest_a + R"("], "mtime": 1700000000123)";
    return R"({"version": 1, )" + std::string(at_top ? junk_member + ", " : "")
           + R"("patchdb": {"version": "r1", "block_size": 4096, "files": [{)"
           + (in_entry ? junk_member + ", " : "") + entry_members
           + R"(}, {"checksum": ")" + digest_b + R"(", "path": "empty", "size": 0, "blocks": []}]}})";
}

// The patcher's own file, holding the text, open for reading.
void write_and_open(QFile& file, const std::string& text)
{
    // Writes the text, closes the file and reopens it read-only, so the reader starts at offset
    // zero of a file on disk. Its ASSERTs only return from this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text.data(), static_cast<qint64>(text.size())), static_cast<qint64>(text.size()));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
}

// Shared by the unused-member and deep-nesting suites. in_entry and at_top say where the payload
// goes; from_file chooses the device reader over the text reader.
struct unused_member_row {
    std::string name;
    bool in_entry;
    bool at_top;
    bool from_file; // the patcher's own file, read piece by piece; otherwise a downloaded text
};

void PrintTo(const unused_member_row& row, std::ostream* out)
{
    *out << row.name;
}

class patchdb_unused_member : public ::testing::TestWithParam<unused_member_row> {};

TEST_P(patchdb_unused_member, is_passed_over_without_being_built)
{
    const auto& row = GetParam();
    // About 10 MiB of unused text: a value holding several million empty objects.
    const auto junk = R"("unused": )" + array_of_empty_objects(unused_member_bytes);
    const auto text = database_with_unused(junk, row.in_entry, row.at_top);
    // The expected database comes from the same layout with no unused member, so a match shows
    // that the large member changed nothing that was read.
    const auto expected = morvek::core::read_patchdb_text(database_with_unused(R"("unused": 0)", false, false));
    ASSERT_TRUE(expected) << expected.error().message;

    QTemporaryDir dir;
    QFile file(dir.filePath("db.qldb"));
    if (row.from_file) {
        ASSERT_NO_FATAL_FAILURE(write_and_open(file, text));
    }
    // The watch starts after the text and the file exist, so the peak growth counts only the
    // reader's work.
    const morvek::test::memory_watch memory;
    // Held in an optional because it is assigned inside the bounded lambda.
    std::optional<morvek::core::patchdb_result> db;
    // A hang, not a speed: the memory below tells that the member was passed over unbuilt.
    morvek::test::finish_within(morvek::test::must_happen_within, "reading a database with a large unused member", [&] {
        db = row.from_file ? morvek::core::read_patchdb_device(file) : morvek::core::read_patchdb_text(text);
    });
    const auto peak = memory.peak_growth();
    std::printf("[ reader ] %s: peak growth %lld KiB\n", row.name.c_str(), static_cast<long long>(peak / 1024));

    ASSERT_TRUE(*db) << (*db).error().message;
    EXPECT_EQ(morvek::test::patchdb_to_text(***db), morvek::test::patchdb_to_text(**expected));
    // The unused member is never built: the millions of objects in it would cost tens of bytes per
    // byte of their text. What is left is the parser's own: it keeps a run of brackets without a
    // scalar in it as its current token, about three bytes per byte with the buffer's growth.
    EXPECT_LT(peak, 6 * static_cast<std::int64_t>(unused_member_bytes)) << "peak growth " << peak / 1024 << " KiB";
}

INSTANTIATE_TEST_SUITE_P(rows, patchdb_unused_member,
                         ::testing::Values(unused_member_row{"in_an_entry_downloaded", true, false, false},
                                           unused_member_row{"at_the_top_level_downloaded", false, true, false},
                                           unused_member_row{"in_an_entry_of_the_local_file", true, false, true},
                                           unused_member_row{"at_the_top_level_of_the_local_file", false, true, true}),
                         [](const auto& info) { return info.param.name; });

// ---- nesting deeper than the format is refused at once ----

// As much "[" as the rows below give the reader: far more than any depth the format has.
constexpr std::size_t deep_nesting_bytes = 64 * mib;

class patchdb_deep_nesting : public ::testing::TestWithParam<unused_member_row> {};

TEST_P(patchdb_deep_nesting, is_refused_with_flat_memory)
{
    const auto& row = GetParam();
    // Opens the document and its first entry, then gives the unused member only opening brackets.
    // Nothing is ever closed, so a reader that did not stop at its depth limit would run through
    // all 64 MiB.
    std::string text = R"({"version": 1, "patchdb": {"version": "r1", "block_size": 4096, "files": [{"unused": )";
    // At the top level the document opens straight onto the unused member.
    if (row.at_top) text = R"({"unused": )";
    text.append(deep_nesting_bytes, '[');

    QTemporaryDir dir;
    QFile file(dir.filePath("db.qldb"));
    if (row.from_file) {
        ASSERT_NO_FATAL_FAILURE(write_and_open(file, text));
        // Releases the test's 64 MiB copy once it is on disk; the device reader reads from the
        // file.
        text = {};
    }
    const morvek::test::memory_watch memory;
    std::optional<morvek::core::patchdb_result> db;
    // A hang, not a speed: the reader stops at the first container past its depth.
    morvek::test::finish_within(morvek::test::must_happen_within, "reading a database nested without end", [&] {
        db = row.from_file ? morvek::core::read_patchdb_device(file) : morvek::core::read_patchdb_text(text);
    });
    const auto peak = memory.peak_growth();
    std::printf("[ reader ] %s: peak growth %lld KiB\n", row.name.c_str(), static_cast<long long>(peak / 1024));

    ASSERT_FALSE(*db);
    EXPECT_EQ((*db).error().code, morvek::utils::error::parse_failed);
    EXPECT_EQ((*db).error().message, "Patch database nested too deeply");
    // 8 MiB is an eighth of the bracket text, so nothing that grows with the nesting can have been
    // kept.
    EXPECT_LT(peak, 8 * mib) << "peak growth " << peak / 1024 << " KiB";
}

INSTANTIATE_TEST_SUITE_P(rows, patchdb_deep_nesting,
                         ::testing::Values(unused_member_row{"in_an_entry_downloaded", true, false, false},
                                           unused_member_row{"at_the_top_level_downloaded", false, true, false},
                                           unused_member_row{"in_an_entry_of_the_local_file", true, false, true},
                                           unused_member_row{"at_the_top_level_of_the_local_file", false, true, true}),
                         [](const auto& info) { return info.param.name; });

TEST(patchdb_reader, takes_nesting_up_to_its_depth_in_an_unused_member)
{
    // Puts depth opening brackets and depth closing brackets in an unused member ahead of a valid,
    // empty database.
    const auto nested = [](std::size_t depth) {
        return R"({"unused": )" + std::string(depth, '[') + std::string(depth, ']')
               + R"(, "version": 1, "patchdb": {"version": "r1", "block_size": 4096, "files": []}})";
    };
    // The document itself is the first level.
    const auto deepest = morvek::core::read_patchdb_text(nested(morvek::core::max_patchdb_depth - 1));
    EXPECT_TRUE(deepest) << deepest.error().message;
    // With max_patchdb_depth - 1 brackets inside the document object, the depth is exactly
    // max_patchdb_depth and is accepted. One more bracket goes one level past the limit and is
    // refused.
    const auto deeper = morvek::core::read_patchdb_text(nested(morvek::core::max_patchdb_depth));
    ASSERT_FALSE(deeper);
    EXPECT_EQ(deeper.error().message, "Patch database nested too deeply");
}

// ---- paths from the server are refused unless they stay below the root ----

class patchdb_unsafe_path : public ::testing::TestWithParam<std::string> {};

TEST_P(patchdb_unsafe_path, is_refused)
{
    // The entry reader alone gives the exact message. The whole-document check below only needs
    // the same path to make the document reader refuse too.
    const auto entry = morvek::core::read_patchdb_file_entry(
        json{{"checksum", digest_a}, {"path", GetParam()}, {"size", 0}, {"blocks", json::array()}});
    ASSERT_FALSE(entry.has_value());
    EXPECT_EQ(entry.error().code, morvek::utils::error::parse_failed);
    EXPECT_EQ(entry.error().message, "Invalid file path: " + GetParam());
    EXPECT_FALSE(morvek::test::read_patchdb(document_with(json::array({file_object(GetParam(), 0, 0)}))));
}

// Rows cover parent steps, an absolute path, a backslash, an empty segment, a trailing slash, the
// empty path, dot segments and an embedded NUL. The std::string constructor with length 3 keeps
// the NUL, which a plain literal would cut off.
INSTANTIATE_TEST_SUITE_P(rows, patchdb_unsafe_path,
                         ::testing::Values("../x", "a/../../x", "a/..", "/etc/x", "a\\b", "a//b", "a/", "",
                                           "./a", "a/./b", std::string("a\0b", 3)));

TEST(patchdb_reader, takes_plain_relative_paths_with_dots_inside_names)
{
    // Dots are refused only as whole segments, so names that start with, end with or contain dots
    // pass.
    for (const std::string path : {"a", "data/x.txt", "..hidden/...", "a.b/c..d"}) {
        EXPECT_TRUE(morvek::core::is_safe_relative_path(path)) << path;
    }
}

// ---- the block-count rule ----

struct block_count_row {
    // size and blocks go into one file under block size 4096; accepted says whether the reader
    // must take it.
    std::int64_t size;
    int blocks;
    bool accepted;
};

class patchdb_block_count : public ::testing::TestWithParam<block_count_row> {};

TEST_P(patchdb_block_count, follows_size_and_block_size)
{
    const auto& row = GetParam();
    const auto db = morvek::test::read_patchdb(document_with(json::array({file_object("f", row.size, row.blocks)})));
    EXPECT_EQ(db.has_value(), row.accepted);
    // The message is checked only when the reader refused as expected, so a wrong acceptance is
    // reported once and no missing error is read.
    if (!row.accepted && !db) {
        EXPECT_EQ(db.error().message, morvek::utils::format("File size/blocksize mismatch: f: {}; {}; 4096",
                                                            row.size, row.blocks));
    }
}

// The rows show the rule: the block count must equal size / 4096 rounded up, and when size is an
// exact multiple one extra block is also taken. 10000 needs 3 blocks; 8192 takes 2 or 3; 0 takes 0
// or 1; size 1 needs one block, so 0 blocks is refused.
INSTANTIATE_TEST_SUITE_P(rows, patchdb_block_count,
                         ::testing::Values(block_count_row{10000, 3, true}, block_count_row{10000, 2, false},
                                           block_count_row{10000, 4, false}, block_count_row{8192, 2, true},
                                           block_count_row{8192, 3, true}, block_count_row{8192, 1, false},
                                           block_count_row{0, 0, true}, block_count_row{0, 1, true},
                                           block_count_row{0, 2, false}, block_count_row{1, 0, false}));

// ---- reading what was written ----

TEST(patchdb_round_trip, keeps_every_member_and_leaves_absent_ones_absent)
{
    // A non-ASCII path checks that names survive writing and reading. The second file has no
    // blocks and no mtime.
    auto document = document_with(json::array({file_object("data/ünïcode name.bin", 10000, 3),
                                               file_object("empty", 0, 0)}));
    // Every optional member is set, so the round trip must keep each of them.
    document["patchdb"]["is_dirty"] = false;
    document["patchdb"]["filters_hash"] = digest_b;
    document["patchdb"]["files"][0]["mtime"] = 1700000000123LL;
    const auto first = morvek::test::read_patchdb(document);
    ASSERT_TRUE(first) << first.error().message;

    // Writes the database to JSON and reads it back from the dumped text, so the writer's output
    // goes through a real parse.
    const auto written = morvek::test::patchdb_to_json(**first);
    EXPECT_EQ(written["version"], 1);
    const auto second = morvek::test::read_patchdb(json::parse(written.dump()));
    ASSERT_TRUE(second) << second.error().message;
    const auto& db = **second;
    EXPECT_EQ(db.version, "r1");
    EXPECT_EQ(db.block_size, 4096u);
    EXPECT_EQ(db.is_dirty, std::optional<bool>(false));
    ASSERT_TRUE(db.filters_hash);
    EXPECT_EQ(db.filters_hash->to_hex(), digest_b);
    ASSERT_EQ(db.files.size(), 2u);
    const auto& unicode = db.files.at(morvek::utils::path_from_string("data/ünïcode name.bin"));
    EXPECT_EQ(unicode.size, 10000);
    ASSERT_EQ(unicode.blocks.size(), 3u);
    EXPECT_EQ(unicode.blocks[1].to_hex(), digest_b);
    ASSERT_TRUE(unicode.mtime);
    EXPECT_EQ(unicode.mtime->toMSecsSinceEpoch(), 1700000000123LL);
    EXPECT_FALSE(db.files.at("empty").mtime);
    // An entry read twice must compare equal; what file_entry equality compares is tested on its
    // own further down.
    EXPECT_EQ(db.files.at("empty"), (**first).files.at("empty"));

    // Absent optional members stay absent.
    const auto bare = morvek::test::read_patchdb(document_with(json::array()));
    ASSERT_TRUE(bare);
    const auto bare_json = morvek::test::patchdb_to_json(**bare);
    EXPECT_FALSE(bare_json["patchdb"].contains("is_dirty"));
    EXPECT_FALSE(bare_json["patchdb"].contains("filters_hash"));
    EXPECT_TRUE(bare_json["patchdb"]["files"].is_array());
}

TEST(patchdb_round_trip, the_text_and_device_readers_take_what_the_document_reader_takes)
{
    // data/a.bin appears twice, first with 10000 bytes and three blocks, then empty.
    auto document = document_with(json::array({file_object("data/a.bin", 10000, 3), file_object("empty", 0, 0),
                                               file_object("data/a.bin", 0, 0)}));
    document["patchdb"]["is_dirty"] = true;
    document["patchdb"]["files"][1]["mtime"] = 1700000000123LL;
    const auto text = document.dump();
    const auto expected = morvek::test::read_patchdb(document);
    ASSERT_TRUE(expected) << expected.error().message;
    QBuffer device;
    device.setData(QByteArray::fromStdString(text));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // Each reader's result is written out and compared as text with the document reader's, so any
    // member that a reader reads differently shows up.
    for (const auto& db : {morvek::core::read_patchdb_text(text), morvek::core::read_patchdb_device(device)}) {
        ASSERT_TRUE(db) << db.error().message;
        EXPECT_EQ(morvek::test::patchdb_to_text(**db), morvek::test::patchdb_to_text(**expected));
        // The later entry for a path wins, as in the document.
        EXPECT_EQ((*db)->files.at("data/a.bin").size, 0);
    }
}

// The writer writes each entry as it goes; its text is still the document's, whatever the names
// hold, and a name that is not UTF-8 is refused as the document refuses it.
TEST(patchdb_writer, writes_the_text_of_the_document)
{
    patchdb db;
    // version holds a quote, a backslash, a tab and a trailing NUL, which the writer must escape
    // as the JSON library does.
    db.version = "quote \" back \\ tab \t nul";
    db.version.push_back('\0');
    db.block_size = 4;
    db.is_dirty = false;
    // One path has a newline, quotes and a control byte; one is non-ASCII UTF-8. Only plain.bin
    // gets an mtime, and that mtime lies before the epoch.
    for (const std::string name : {"plain.bin", "data/ünïcode.bin", "data/line\nbreak \"and\" \x01.bin"}) {
        patchdb::file_entry entry;
        entry.checksum = morvek::utils::sha1_digest::from_hex(digest_a);
        entry.size = 5;
        entry.blocks = {entry.checksum, morvek::utils::sha1_digest::from_hex(digest_b)};
        if (name == "plain.bin") entry.mtime = QDateTime::fromMSecsSinceEpoch(-5, Qt::UTC);
        db.files.emplace(name, entry);
    }
    // A dump with an indent of four and ensure_ascii false is the text the streamed writer must
    // reproduce byte for byte.
    EXPECT_EQ(morvek::test::patchdb_to_text(db), morvek::test::patchdb_to_json(db).dump(4, ' ', false));
    const auto again = morvek::core::read_patchdb_text(morvek::test::patchdb_to_text(db));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ((*again)->version, db.version);
    EXPECT_EQ((*again)->files.size(), 3u);

    patchdb broken = db;
    // A lone 0xff byte is not UTF-8. The library's default dump throws on it, and the streamed
    // writer must throw a json exception too.
    broken.version = "\xff";
    EXPECT_THROW((void)morvek::test::patchdb_to_text(broken), nlohmann::json::exception);
}

TEST(patchdb_writer, keeps_key_order_and_indents_by_four)
{
    // Every optional member is set, so all of them appear in the expected text.
    patchdb db;
    db.version = "r7";
    db.block_size = 16;
    db.is_dirty = true;
    db.filters_hash = morvek::utils::sha1_digest::from_hex(digest_b);
    patchdb::file_entry entry;
    entry.checksum = morvek::utils::sha1_digest::from_hex(digest_a);
    entry.size = 3;
    entry.blocks = {entry.checksum};
    entry.mtime = QDateTime::fromMSecsSinceEpoch(42, Qt::UTC);
    // state is set to show that it is not written: the expected entry has no member for it.
    entry.state = 2;
    db.files.emplace("dir/é.txt", entry);

    // Keys come in the order version, block_size, is_dirty, filters_hash, files; each entry has
    // checksum, path, size, blocks, mtime. é is written as its UTF-8 bytes, not escaped.
    const std::string expected = "{\n"
                                 "    \"version\": 1,\n"
                                 "    \"patchdb\": {\n"
                                 "        \"version\": \"r7\",\n"
                                 "        \"block_size\": 16,\n"
                                 "        \"is_dirty\": true,\n"
                                 "        \"filters_hash\": \"" + digest_b + "\",\n"
                                 "        \"files\": [\n"
                                 "            {\n"
                                 "                \"checksum\": \"" + digest_a + "\",\n"
                                 "                \"path\": \"dir/é.txt\",\n"
                                 "                \"size\": 3,\n"
                                 "                \"blocks\": [\n"
                                 "                    \"" + digest_a + "\"\n"
                                 "                ],\n"
                                 "                \"mtime\": 42\n"
                                 "            }\n"
                                 "        ]\n"
                                 "    }\n"
                                 "}";
    EXPECT_EQ(morvek::test::patchdb_to_text(db), expected);

    // An empty file map is written as an empty array on one line.
    db.files.clear();
    EXPECT_NE(morvek::test::patchdb_to_text(db).find("\"files\": []"), std::string::npos);
}

TEST(patchdb_writer, replaces_the_file_whole_and_leaves_no_temporary_behind)
{
    QTemporaryDir dir;
    const auto file = std::filesystem::path(dir.filePath("db.qldb").toStdString());
    {
        // A 100000-byte old file, longer than the new text, so any leftover tail would show in the
        // comparison below. The scope closes it before the write.
        QFile old(dir.filePath("db.qldb"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(std::string(100000, 'x').c_str());
    }
    patchdb db;
    db.version = "v";
    db.block_size = 1;
    ASSERT_TRUE(morvek::core::write_patchdb(db, file));

    QFile written(dir.filePath("db.qldb"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const auto text = written.readAll().toStdString();
    EXPECT_EQ(text, morvek::test::patchdb_to_text(db));
    // Only db.qldb is left, counting hidden files, so no temporary file remains beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"db.qldb"});
}

// One file as the launcher saves it after an update: three blocks and a time stamp.
patchdb::file_entry updated_file(int i)
{
    // The checksum and block digests are hashed from i and the block index, so every entry
    // differs.
    patchdb::file_entry entry;
    entry.checksum = morvek::utils::sha1_digest::of(&i, sizeof i);
    // 3 * 256 - 56 is 712 bytes. With the test's 256-byte blocks that needs ceil(712 / 256) = 3
    // blocks, which matches the three pushed below.
    entry.size = 3 * 256 - 56;
    for (int b = 0; b < 3; ++b) {
        const int seed[2] = {i, b};
        entry.blocks.push_back(morvek::utils::sha1_digest::of(seed, sizeof seed));
    }
    entry.mtime = QDateTime::fromMSecsSinceEpoch(1765612345678 + i, Qt::UTC);
    return entry;
}

// Every start reads the launcher's own database; one the reader refused would have every file
// hashed again.
TEST(patchdb_writer, a_million_files_of_a_few_blocks_stay_within_the_readers_ceiling)
{
    patchdb db;
    db.version = "r1";
    db.block_size = 256;
    db.is_dirty = false;
    db.files.emplace("data/0000/0000000.bin", updated_file(0));
    // All paths have the same length, so the growth from one entry to two is the cost of any one
    // more entry, with its path, three blocks and mtime at the writer's indent.
    const auto one_file = morvek::test::patchdb_to_text(db).size();
    db.files.emplace("data/0000/0000001.bin", updated_file(1));
    const auto bytes_per_file = morvek::test::patchdb_to_text(db).size() - one_file;
    // A million entries times that cost must fit within max_patchdb_bytes, the reader's ceiling.
    EXPECT_LE(static_cast<std::int64_t>(bytes_per_file) * 1'000'000, morvek::core::max_patchdb_bytes)
        << bytes_per_file << " bytes per file";
}

TEST(patchdb_writer, reports_a_file_it_cannot_open)
{
    QTemporaryDir dir;
    patchdb db;
    // The parent folder does not exist, so the file cannot be created and the error is
    // file_write_failed.
    const auto result = morvek::core::write_patchdb(
        db, std::filesystem::path(dir.path().toStdString()) / "missing-folder" / "db.qldb");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), morvek::utils::error::file_write_failed);
}

TEST(patchdb_file_entry, compares_time_stamps_only_when_both_have_one)
{
    patchdb::file_entry a;
    a.checksum = morvek::utils::sha1_digest::from_hex(digest_a);
    a.size = 1;
    a.blocks = {a.checksum};
    auto b = a;
    b.state = 2;
    // The two entries differ only in state, which is not compared.
    EXPECT_EQ(a, b);
    b.mtime = QDateTime::fromMSecsSinceEpoch(5, Qt::UTC);
    // Only one side has an mtime, so time stamps are not compared.
    EXPECT_EQ(a, b);
    a.mtime = QDateTime::fromMSecsSinceEpoch(6, Qt::UTC);
    // Both have an mtime and the two differ, so the entries are unequal.
    EXPECT_NE(a, b);
    a.mtime = b.mtime;
    a.blocks.push_back(a.checksum);
    // With equal time stamps again, one extra block makes the entries unequal.
    EXPECT_NE(a, b);
}

// ---- file filters ----

std::string filter_list_text(const std::vector<std::string>& patterns, const std::string& type = "m")
{
    json list = json::array();
    // Each pattern becomes an object with the same type, "m" unless another is given.
    for (const auto& pattern : patterns) list.push_back({{"pattern", pattern}, {"type", type}});
    return list.dump();
}

std::string repeated(const std::string& text, int times)
{
    // Concatenates text the given number of times. "x{1000}" repeated 140 times gives 980
    // characters.
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

struct filter_error_row {
    std::string name;
    std::string filters;
    std::string message;
};

class file_filter_reader_failure : public ::testing::TestWithParam<filter_error_row> {};

TEST_P(file_filter_reader_failure, gives_code_2_and_the_message)
{
    // json::parse throws on bad text here; each row's filter text is valid JSON, and only its
    // contents are at fault.
    const auto filters = morvek::core::read_file_filters(json::parse(GetParam().filters));
    ASSERT_FALSE(filters);
    EXPECT_EQ(filters.error().code.value(), 2);
    EXPECT_EQ(filters.error().message, GetParam().message);
}

// Message indexes count from zero. A quoted value over 200 characters is cut to its first 200
// followed by "...". The 1025-character pattern is past the length limit. "x{1000}" repeated 140
// times is only 980 characters, so it is refused for the size of the program it compiles to. With
// 257 filters, index 256 is the first past the limit.
INSTANTIATE_TEST_SUITE_P(
    rows, file_filter_reader_failure,
    ::testing::Values(
        filter_error_row{"not_array", R"({"pattern": "a"})", "Missing filter list data"},
        filter_error_row{"element_not_object", R"([{"pattern": "a", "type": "m"}, 1])", "Missing file filter data: 1"},
        filter_error_row{"no_type", R"([{"pattern": "a"}])", "Missing file filter data: 0"},
        filter_error_row{"type_not_text", R"([{"pattern": "a", "type": 1}])", "Invalid file filter data: 0"},
        filter_error_row{"capital_keyword", R"([{"pattern": "a", "type": "Manage"}])",
                         "Invalid file filter type: 0: Manage"},
        filter_error_row{"open_parenthesis", R"([{"pattern": "a", "type": "i"}, {"pattern": "(", "type": "r"}])",
                         "Invalid file filter regex: 1: ("},
        // Expressions that only a backtracking matcher can run are refused like broken ones.
        filter_error_row{"back_reference", R"([{"pattern": "^data/(a)\\1", "type": "m"}])",
                         "Invalid file filter regex: 0: ^data/(a)\\1"},
        filter_error_row{"look_ahead", R"json([{"pattern": "a", "type": "i"}, {"pattern": "^data/(?!x)", "type": "m"}])json",
                         "Invalid file filter regex: 1: ^data/(?!x)"},
        filter_error_row{"pattern_of_1025_characters", filter_list_text({std::string(1025, 'a')}),
                         "Invalid file filter regex: 0: " + std::string(200, 'a') + "..."},
        filter_error_row{"program_beyond_the_memory_budget", filter_list_text({repeated("x{1000}", 140)}),
                         "Invalid file filter regex: 0: " + repeated("x{1000}", 140).substr(0, 200) + "..."},
        filter_error_row{"type_keyword_quoted_shortened", filter_list_text({"a"}, std::string(300, 'T')),
                         "Invalid file filter type: 0: " + std::string(200, 'T') + "..."},
        filter_error_row{"more_than_256_filters", filter_list_text(std::vector<std::string>(257, "^data/")),
                         "Invalid file filter data: 256"}),
    [](const auto& info) { return info.param.name; });

TEST(file_filter, the_largest_list_the_reader_takes)
{
    // 256 filters, the last with a 1024-character pattern: the largest count and the longest
    // pattern that the reader still takes, one below the refused rows.
    std::vector<std::string> patterns(255, "^data/");
    patterns.push_back("^" + std::string(1023, 'a'));
    const auto filters = morvek::core::read_file_filters(json::parse(filter_list_text(patterns)));
    ASSERT_TRUE(filters) << filters.error().message;
    ASSERT_EQ((*filters)->size(), 256u);
    // Only the long pattern matches this path, since it does not begin with data/.
    EXPECT_EQ(morvek::core::match_file_filter(**filters, std::string(1023, 'a') + "/x"), file_filter_type::manage);
}

// A copy of a list keeps working once the list it was copied from is gone.
TEST(file_filter, a_copy_outlives_the_list_it_was_copied_from)
{
    auto filters = morvek::core::read_file_filters(json::parse(R"([{"pattern": "^data/", "type": "m"}])"));
    ASSERT_TRUE(filters);
    const auto copy = **filters;
    // Replacing the expected value destroys the original list while the copy is still in use.
    filters = std::unexpected(morvek::core::patchdb_error{});
    EXPECT_EQ(morvek::core::match_file_filter(copy, "data/x"), file_filter_type::manage);
    EXPECT_EQ(morvek::core::match_file_filter(copy, "other/x"), file_filter_type::ignore);
}

// The expressions keep the grammar's meaning for paths: bytes, not characters; a search; case
// matters; "$" is the end of the text only.
struct filter_match_row {
    std::string name;
    std::string pattern;
    std::string path;
    bool matches;
};

class file_filter_match : public ::testing::TestWithParam<filter_match_row> {};

TEST_P(file_filter_match, as_the_grammar_says)
{
    // Each row's pattern becomes a single manage filter, so a match gives manage and no match
    // falls back to ignore.
    const auto filters = morvek::core::read_file_filters(json::array({{{"pattern", GetParam().pattern}, {"type", "m"}}}));
    ASSERT_TRUE(filters) << filters.error().message;
    EXPECT_EQ(morvek::core::match_file_filter(**filters, GetParam().path),
              GetParam().matches ? file_filter_type::manage : file_filter_type::ignore);
}

// é is two bytes in UTF-8, so one dot cannot cover it and two can. The lazy row still matches
// because $ forces the match through to the end. For "a/x\n", $ does not match before the trailing
// newline.
INSTANTIATE_TEST_SUITE_P(
    rows, file_filter_match,
    ::testing::Values(filter_match_row{"dot_is_one_byte_not_one_character", "^data/.\\.bin$", "data/é.bin", false},
                      filter_match_row{"two_dots_for_a_two_byte_character", "^data/..\\.bin$", "data/é.bin", true},
                      filter_match_row{"non_ascii_literal", "é", "data/é.bin", true},
                      filter_match_row{"found_anywhere", "sub/", "data/sub/x", true},
                      filter_match_row{"anchored_at_the_start", "^sub/", "data/sub/x", false},
                      filter_match_row{"case_matters", "^DATA/", "data/x", false},
                      filter_match_row{"class_and_repetition", "^gamedata/qodata/[^/]+\\.(qzp|dll)$",
                                       "gamedata/qodata/a1.dll", true},
                      filter_match_row{"class_stops_at_the_slash", "^gamedata/qodata/[^/]+\\.(qzp|dll)$",
                                       "gamedata/qodata/x/a1.dll", false},
                      filter_match_row{"digits_and_alternation", "^a\\d{2}(x|y)$", "a12y", true},
                      filter_match_row{"end_is_the_end_of_the_text", "x$", "a/x\n", false},
                      filter_match_row{"lazy_repetition", "^a.*?b$", "a/b/b", true}),
    [](const auto& info) { return info.param.name; });

// A path of a database comes from the server (or from a file the launcher wrote); no file on this
// platform can have a longer one, and matching filters against it must stay within a small stack.
TEST(patchdb_reader, a_path_beyond_the_platform_limit_is_refused)
{
    // A path of 50009 characters, far past the limit. The message quotes its first 200 characters
    // followed by "...".
    const auto long_path = "data/" + std::string(50000, 'x') + ".bin";
    const auto refused = morvek::test::read_patchdb(document_with(json::array({file_object(long_path, 0, 0)})));
    EXPECT_FALSE(refused);
    if (!refused) {
        EXPECT_EQ(refused.error().message, "Invalid file path: " + long_path.substr(0, 200) + "...");
    }

    // 5 + 4087 + 4 is exactly 4096 bytes, the longest path taken; one more x makes 4097 bytes,
    // which is refused.
    const auto limit_path = "data/" + std::string(4096 - 9, 'x') + ".bin";
    const auto taken = morvek::test::read_patchdb(document_with(json::array({file_object(limit_path, 0, 0)})));
    EXPECT_TRUE(taken) << taken.error().message;
    const auto beyond = morvek::test::read_patchdb(document_with(json::array({file_object(limit_path + "x", 0, 0)})));
    EXPECT_FALSE(beyond);

    // An ordinary filter, matched where a patch thread of a Windows build would match it.
    const auto filters = morvek::core::read_file_filters(json::parse(R"([{"pattern": "^data/.*\\.bin$", "type": "m"}])"));
    ASSERT_TRUE(filters);
    // Both the longest taken path and the refused 50009-character one must match within the time
    // bound on a small stack.
    for (const auto& path : {limit_path, long_path}) {
        morvek::test::finish_within(morvek::test::must_happen_within, "matching a long path", [&] {
            EXPECT_EQ(morvek::core::match_file_filter(**filters, path),
                      file_filter_type::manage);
        }, morvek::test::small_thread_stack);
    }
}

TEST(file_filter, first_match_wins_and_no_match_is_ignore)
{
    const auto filters = morvek::core::read_file_filters(
        json::parse(R"([{"pattern": "^data/", "type": "m"}, {"pattern": "\\.txt$", "type": "ignore"},
                        {"pattern": "cfg", "type": "readonly"}])"));
    ASSERT_TRUE(filters) << filters.error().message;
    // data/a.txt matches both the first and the second pattern; the first in list order wins.
    EXPECT_EQ(morvek::core::match_file_filter(**filters, "data/a.txt"), file_filter_type::manage);
    EXPECT_EQ(morvek::core::match_file_filter(**filters, "readme.txt"), file_filter_type::ignore);
    // cfg is searched for anywhere in the path, so my.cfg in any folder is readonly.
    EXPECT_EQ(morvek::core::match_file_filter(**filters, "x/my.cfg"), file_filter_type::readonly);
    EXPECT_EQ(morvek::core::match_file_filter(**filters, "other/file.bin"), file_filter_type::ignore);
    // A search, not a whole-text match; case matters.
    EXPECT_EQ(morvek::core::match_file_filter(**filters, "sub/data/b"), file_filter_type::ignore);
    EXPECT_EQ(morvek::core::match_file_filter(**filters, "Data/b"), file_filter_type::ignore);
}

TEST(file_filter, keywords_long_and_short)
{
    // Each long keyword and its one-letter form give the same type, and the filters keep their
    // list order.
    const auto filters = morvek::core::read_file_filters(json::parse(
        R"([{"pattern": "a", "type": "i"}, {"pattern": "b", "type": "manage"}, {"pattern": "c", "type": "m"},
            {"pattern": "d", "type": "readonly"}, {"pattern": "e", "type": "r"}, {"pattern": "f", "type": "ignore"}])"));
    ASSERT_TRUE(filters);
    std::vector<file_filter_type> types;
    for (const auto& filter : **filters) types.push_back(filter.type);
    EXPECT_EQ(types, (std::vector{file_filter_type::ignore, file_filter_type::manage, file_filter_type::manage,
                                  file_filter_type::readonly, file_filter_type::readonly, file_filter_type::ignore}));
    // The pattern is kept as written.
    EXPECT_EQ((**filters)[3].pattern, "d");
}

TEST(file_filter, fingerprint_is_sha1_of_patterns_and_types_in_order)
{
    const auto filters = morvek::core::read_file_filters(
        json::parse(R"([{"pattern": "^data/", "type": "m"}, {"pattern": "x", "type": "r"}])"));
    ASSERT_TRUE(filters);
    // The fingerprint is built by hand: each filter's pattern bytes followed by four bytes for its
    // type, fed in list order. The lengths 10 and 5 are the 6-byte and 1-byte patterns plus those
    // four bytes; the type bytes here are 1 for m and 2 for r.
    QCryptographicHash expected(QCryptographicHash::Sha1);
    expected.addData(QByteArray("^data/\x01\x00\x00\x00", 10));
    expected.addData(QByteArray("x\x02\x00\x00\x00", 5));
    EXPECT_EQ(morvek::core::filters_hash(**filters).to_hex(), expected.result().toHex().toStdString());

    auto swapped = **filters;
    std::swap(swapped[0], swapped[1]);
    // Swapping two filters changes the fingerprint, so order counts.
    EXPECT_NE(morvek::core::filters_hash(swapped), morvek::core::filters_hash(**filters));
    // An empty list still has a fingerprint, a fixed value.
    EXPECT_EQ(morvek::core::filters_hash({}).to_hex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

} // namespace
