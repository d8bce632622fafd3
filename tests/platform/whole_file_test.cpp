// The one way a file is written whole: the file is the old one or the new one at every moment,
// nothing is written through a name someone placed, and what writes cut short leave goes unless a
// write under way holds it.

#include "platform/src/whole_file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvek::platform::write_whole_file;

constexpr std::string_view suffix = ".save_tmp";

std::string content_of(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& file, const std::string& content)
{
    std::ofstream(file, std::ios::binary) << content;
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class whole_file : public ::testing::Test {
protected:
    fs::path folder() const { return fs::path(dir_.path().toStdString()); }
    fs::path file() const { return folder() / "settings.txt"; }
    fs::path outside() const { return fs::path(elsewhere_.path().toStdString()); }

    QTemporaryDir dir_;
    QTemporaryDir elsewhere_;
};

TEST_F(whole_file, replaces_the_file_and_leaves_nothing_beside_it)
{
    put(file(), "old");
    ASSERT_FALSE(write_whole_file(file(), "new\r\ncontent\r\n", suffix));
    EXPECT_EQ(content_of(file()), "new\r\ncontent\r\n");
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"settings.txt"});
}

TEST_F(whole_file, a_link_at_the_file_gives_way_and_its_target_keeps_its_bytes)
{
    const auto kept = outside() / "kept.txt";
    put(kept, "kept");
    fs::create_symlink(kept, file());
    ASSERT_FALSE(write_whole_file(file(), "new", suffix));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
    EXPECT_EQ(content_of(file()), "new");
    EXPECT_EQ(content_of(kept), "kept");
}

TEST_F(whole_file, takes_the_permission_bits_asked_for_and_keeps_a_backup)
{
    put(file(), "old");
    const auto backup = folder() / "settings.txt.bak";
    const auto bits = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    ASSERT_FALSE(write_whole_file(file(), "new", ".tmp", {bits, backup}));
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, bits);
    EXPECT_EQ(content_of(file()), "new");
    EXPECT_EQ(content_of(backup), "old");
}

TEST_F(whole_file, a_write_that_fails_leaves_the_file_and_no_temporary)
{
    // A folder with something inside stands at the file's name: the rename over it fails.
    fs::create_directories(file() / "inside");
    EXPECT_TRUE(write_whole_file(file(), "new", suffix));
    EXPECT_TRUE(fs::is_directory(file() / "inside"));
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"settings.txt"});
}

// What may lie beside the file when a write starts, and whether it is still there after.
struct leftover_row {
    const char* name;
    std::function<fs::path(const fs::path& file, const fs::path& outside)> place;
    bool stays;
};

void PrintTo(const leftover_row& row, std::ostream* out)
{
    *out << row.name;
}

fs::path regular(const fs::path& file, const std::string& name_suffix)
{
    const auto path = fs::path(file.string() + name_suffix);
    put(path, "half written");
    return path;
}

class leftover_beside_the_file : public whole_file, public ::testing::WithParamInterface<leftover_row> {};

TEST_P(leftover_beside_the_file, goes_unless_a_write_holds_it_or_it_is_not_ones_own)
{
    const auto& row = GetParam();
    const auto kept = outside() / "kept.txt";
    put(kept, "kept");
    const auto placed = row.place(file(), kept);
    ASSERT_FALSE(write_whole_file(file(), "new", suffix));
    EXPECT_EQ(fs::exists(fs::symlink_status(placed)), row.stays);
    EXPECT_EQ(content_of(kept), "kept");
    EXPECT_EQ(content_of(file()), "new");
}

INSTANTIATE_TEST_SUITE_P(
    rows, leftover_beside_the_file,
    ::testing::Values(
        leftover_row{"shared_name_of_older_writes",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp"); }, false},
        // The first process runs, and so may one that took the id after a restart: an id says nothing.
        leftover_row{"own_name_of_a_process_that_runs",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp.1.3f2a"); }, false},
        leftover_row{"own_name_of_this_process",
                     [](const fs::path& file, const fs::path&) {
                         return regular(file, ".save_tmp." + std::to_string(::getpid()) + ".3f2a");
                     },
                     false},
        leftover_row{"link_to_a_kept_file",
                     [](const fs::path& file, const fs::path& kept) {
                         const auto link = fs::path(file.string() + ".save_tmp.7.3f2a");
                         fs::create_symlink(kept, link);
                         return link;
                     },
                     false},
        leftover_row{"fifo",
                     [](const fs::path& file, const fs::path&) {
                         const auto fifo = fs::path(file.string() + ".save_tmp");
                         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                         return fifo;
                     },
                     false},
        leftover_row{"empty_folder",
                     [](const fs::path& file, const fs::path&) {
                         const auto folder = fs::path(file.string() + ".save_tmp");
                         fs::create_directory(folder);
                         return folder;
                     },
                     false},
        leftover_row{"folder_with_something_inside",
                     [](const fs::path& file, const fs::path&) {
                         const auto folder = fs::path(file.string() + ".save_tmp");
                         fs::create_directories(folder / "inside");
                         return folder;
                     },
                     true},
        leftover_row{"temporary_of_another_file",
                     [](const fs::path& file, const fs::path&) {
                         const auto other = file.parent_path() / "other.txt.save_tmp.7.3f2a";
                         put(other, "half written");
                         return other;
                     },
                     true},
        leftover_row{"name_that_only_begins_alike",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmpx"); }, true},
        leftover_row{"name_without_a_process",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp.x.3f2a"); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(whole_file, a_temporary_a_write_holds_stays_until_it_lets_go)
{
    const auto held = regular(file(), ".save_tmp.7.3f2a");
    const int handle = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(::flock(handle, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(morvek::platform::remove_dead_temporaries(file(), suffix), std::vector<fs::path>{});
    EXPECT_TRUE(fs::exists(held));
    ::close(handle);
    EXPECT_EQ(morvek::platform::remove_dead_temporaries(file(), suffix), std::vector<fs::path>{held});
    EXPECT_FALSE(fs::exists(held));
}

} // namespace
