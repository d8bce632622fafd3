// How much the disk must grow to take an update: what the free-space check holds against the disk.

#include "core/src/patch/patcher.h"
#include "support/patch_tree_builder.h"
#include "support/patch_tree_fixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using morvek::test::patch_tree;
using morvek::test::patch_tree_builder;
using morvek::test::remote_of;
using files_t = std::map<std::string, QByteArray>;

// One case of the table: the tree installed before the update, the tree it targets, the allocation
// unit to count in, and the growth disk_growth must report for the pair.
struct growth_row {
    const char* name;
    files_t installed;
    files_t target;
    // Bytes per allocation unit; the rows expect every file size rounded up to whole units before
    // sizes are compared.
    std::int64_t allocation_unit;
    // Expected growth in bytes, a multiple of allocation_unit in every row; space freed by a file
    // that shrinks is never credited.
    std::int64_t growth;
    // Target files that an update cut short left at their full size, with nothing written yet.
    std::vector<std::string> sized_with_holes = {};
    // Installed files given a second name outside the root (a backup made with hard links).
    std::vector<std::string> linked_outside = {};
};

// gtest calls this to print a failing row by its name rather than dumping the struct's bytes.
void PrintTo(const growth_row& row, std::ostream* out)
{
    *out << row.name;
}

class disk_growth : public patch_tree, public ::testing::WithParamInterface<growth_row> {};

TEST_P(disk_growth, counts_each_file_by_what_it_adds_in_whole_units)
{
    const auto& row = GetParam();
    patch_tree_builder installed(4);
    for (const auto& [path, content] : row.installed) installed.file(path, content);
    install(installed);
    patch_tree_builder target(4, "r2");
    for (const auto& [path, content] : row.target) target.file(path, content);
    // Each path here must also be a target key, or at() throws. The file is created empty and
    // stretched to the target length without writing, so its size matches while its blocks stay
    // unallocated where the filesystem keeps holes.
    for (const auto& path : row.sized_with_holes) {
        const auto file = root() / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream{file};
        std::filesystem::resize_file(file, static_cast<std::uintmax_t>(row.target.at(path).size()));
    }

    QTemporaryDir outside;
    for (const auto& path : row.linked_outside) {
        // Every link gets the same name, so a row can list only one path; a second
        // create_hard_link onto an existing backup throws. The link goes away when outside is
        // removed at the end of the test.
        std::filesystem::create_hard_link(root() / path, std::filesystem::path(outside.path().toStdString()) / "backup");
    }

    // Each step is asserted, so disk_growth is reached only after both databases and the scan of
    // the root have succeeded.
    auto p = make_patcher();
    ASSERT_TRUE(p->load_local_db());
    ASSERT_TRUE(p->set_remote_db(remote_of(target)));
    ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt));
    EXPECT_EQ(p->disk_growth(row.allocation_unit), row.growth);
}

// Worked case growth_past_the_last_unit: 10 bytes in 8-byte units take 2 units (16) and 20 bytes
// take 3 (24), so growth is 8. In a_shrinking_file_gives_nothing_to_the_others, a.bin falls from 4
// units to 1, yet b.bin's 2 new units still count as 8. A file with other names counts at its
// whole new size: 24 rather than 8.
INSTANTIATE_TEST_SUITE_P(
    rows, disk_growth,
    ::testing::Values(
        growth_row{"same_size_rewrite", {{"data/a.bin", "aaaabbbbcc"}}, {{"data/a.bin", "xxxxyyyyzz"}}, 4096, 0},
        growth_row{"new_file_takes_whole_units", {{"data/a.bin", "aaaa"}},
                   {{"data/a.bin", "aaaa"}, {"data/new.bin", "0123456789"}}, 4, 12},
        growth_row{"one_block_at_each_of_its_places", {{"data/a.bin", "aaaa"}},
                   {{"data/a.bin", "aaaa"}, {"data/x.bin", "abcd"}, {"data/y.bin", "abcd"}, {"data/z.bin", "abcd"}},
                   4096, 3 * 4096},
        growth_row{"growth_within_the_last_unit", {{"data/a.bin", "0123456789"}}, {{"data/a.bin", "abcdefghijkl"}},
                   4096, 0},
        growth_row{"growth_past_the_last_unit", {{"data/a.bin", "0123456789"}},
                   {{"data/a.bin", "abcdefghijklmnopqrst"}}, 8, 8},
        growth_row{"a_shrinking_file_gives_nothing_to_the_others", {{"data/a.bin", "0123456789abcdef"}},
                   {{"data/a.bin", "0123"}, {"data/b.bin", "ghijklmn"}}, 4, 8},
        growth_row{"files_a_cut_update_left_sized_but_unwritten", {{"data/a.bin", "aaaa"}},
                   {{"data/a.bin", "aaaa"}, {"data/big.bin", QByteArray(16 * 4096, 'z')}}, 4096, 16 * 4096,
                   {"data/big.bin"}},
        // Its other names keep the space it holds: its copy needs the whole file anew.
        growth_row{"same_size_rewrite_of_a_file_with_other_names", {{"data/a.bin", "0123456789abcdef"}},
                   {{"data/a.bin", "0123456789abcdeX"}}, 4, 16, {}, {"data/a.bin"}},
        growth_row{"growth_of_a_file_with_other_names", {{"data/a.bin", "0123456789"}},
                   {{"data/a.bin", "abcdefghijklmnopqrst"}}, 8, 24, {}, {"data/a.bin"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
