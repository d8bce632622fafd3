/*
 * Checks list_folder, which calls back with the name and own kind of each entry in a folder, or
 * returns an error without any call when the folder cannot be listed. listing_of gathers the calls
 * into a map and flags any name reported twice. One test builds every kind of entry, including
 * links to a file, a folder and nowhere. Another runs rows of paths that must be refused.
 */
#include "platform/src/folder_listing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

using morvek::platform::list_folder;

std::map<std::string, fs::file_type> listing_of(const fs::path& folder)
{
    std::map<std::string, fs::file_type> seen;
    const auto listed = list_folder(folder.c_str(), [&](std::string_view name, fs::file_type type) {
        // emplace's second is false when the name is already in the map, so a repeated entry fails
        // and is named.
        EXPECT_TRUE(seen.emplace(std::string(name), type).second) << name;
    });
    // A failed listing is reported here; the map then holds whatever was called back.
    EXPECT_TRUE(listed) << listed.error().message();
    return seen;
}

// Each entry once, with its own kind: links are not looked through, whether they lead to a file,
// a folder or nowhere.
TEST(folder_listing, tells_each_entry_and_its_own_kind)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    std::ofstream(root / "file.bin", std::ios::binary) << "content";
    fs::create_directory(root / "folder");
    std::ofstream(root / "folder" / "inner.bin", std::ios::binary) << "below";
    fs::create_symlink(root / "file.bin", root / "file-link");
    fs::create_directory_symlink(root / "folder", root / "folder-link");
    fs::create_symlink(root / "nowhere", root / "dangling");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);

    // Since maps compare whole, a listing that passed on "." or ".." or left out an entry would
    // fail.
    const std::map<std::string, fs::file_type> expected = {
        {"file.bin", fs::file_type::regular},    {"folder", fs::file_type::directory},
        {"file-link", fs::file_type::symlink},   {"folder-link", fs::file_type::symlink},
        {"dangling", fs::file_type::symlink},    {"fifo", fs::file_type::fifo},
    };
    EXPECT_EQ(listing_of(root), expected);
    // inner.bin shows up only when its own folder is listed, so the root's listing does not
    // descend.
    EXPECT_EQ(listing_of(root / "folder"), (std::map<std::string, fs::file_type>{{"inner.bin", fs::file_type::regular}}));
}

struct refused_row {
    std::string name;
    std::string folder; // relative to the temporary folder
    std::errc error;
};

void PrintTo(const refused_row& row, std::ostream* out)
{
    *out << row.name;
}

class folder_listing_refused : public ::testing::TestWithParam<refused_row> {};

TEST_P(folder_listing_refused, says_why_and_lists_nothing)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    std::ofstream(root / "file.bin", std::ios::binary) << "content";
    fs::create_directory(root / "folder");
    fs::create_directory_symlink(root / "folder", root / "folder-link");
    // Counts callbacks, to show that a refused folder reports no entry at all.
    int calls = 0;
    const auto listed =
        list_folder((root / GetParam().folder).c_str(), [&](std::string_view, fs::file_type) { ++calls; });
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), GetParam().error);
    EXPECT_EQ(calls, 0);
}

// a_file passes a regular file as the folder, which fails with not_a_directory.
INSTANTIATE_TEST_SUITE_P(rows, folder_listing_refused,
                         ::testing::Values(refused_row{"missing", "missing", std::errc::no_such_file_or_directory},
                                           refused_row{"a_file", "file.bin", std::errc::not_a_directory}),
                         [](const auto& info) { return info.param.name; });

} // namespace
