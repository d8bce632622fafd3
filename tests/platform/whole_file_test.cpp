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
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvek::platform::write_whole_file;

// A temporary's name is the file's name plus this suffix, either alone (the shared name) or
// followed by a process id and a token. The leftover rows below build their names from it.
constexpr std::string_view suffix = ".save_tmp";

std::string content_of(const fs::path& file)
{
    // Binary, so the bytes come back untranslated; a missing file reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& file, const std::string& content)
{
    // Binary, so content such as \r\n reaches the disk byte for byte.
    std::ofstream(file, std::ios::binary) << content;
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Sorted, so comparisons do not depend on the order the folder lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

// Two fresh temporary folders for each test, removed afterwards. dir_ holds the file being
// written. elsewhere_ holds link targets, so they never show in the written folder's listing.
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
    // write_whole_file gives a falsy result on success and a truthy error on failure. Hence
    // ASSERT_FALSE here and EXPECT_TRUE where a write must fail.
    ASSERT_FALSE(write_whole_file(file(), "new\r\ncontent\r\n", suffix));
    EXPECT_EQ(content_of(file()), "new\r\ncontent\r\n");
    // The temporary is gone: only the file's own name is left.
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"settings.txt"});
}

TEST_F(whole_file, a_link_at_the_file_gives_way_and_its_target_keeps_its_bytes)
{
    const auto kept = outside() / "kept.txt";
    put(kept, "kept");
    fs::create_symlink(kept, file());
    ASSERT_FALSE(write_whole_file(file(), "new", suffix));
    // symlink_status looks at the name itself, so a link still standing there would fail this.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
    EXPECT_EQ(content_of(file()), "new");
    EXPECT_EQ(content_of(kept), "kept");
}

TEST_F(whole_file, takes_the_permission_bits_asked_for_and_keeps_a_backup)
{
    put(file(), "old");
    const auto backup = folder() / "settings.txt.bak";
    const auto bits = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    // The options carry bits 0750 and a backup path, and the suffix differs from the shared one.
    // The old bytes must end up in the backup and the new bytes in the file.
    ASSERT_FALSE(write_whole_file(file(), "new", ".tmp", {bits, backup}));
    // Masked with perms::all, so only the nine permission bits are compared.
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, bits);
    EXPECT_EQ(content_of(file()), "new");
    EXPECT_EQ(content_of(backup), "old");
}

TEST_F(whole_file, a_write_that_fails_leaves_the_file_and_no_temporary)
{
    // A folder with something inside stands at the file's name: the rename over it fails.
    fs::create_directories(file() / "inside");
    // A truthy result: the write reports that the rename failed.
    EXPECT_TRUE(write_whole_file(file(), "new", suffix));
    EXPECT_TRUE(fs::is_directory(file() / "inside"));
    // The temporary written before the failed rename has been removed.
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"settings.txt"});
}

// What may lie beside the file when a write starts, and whether it is still there after.
struct leftover_row {
    const char* name;
    // Builds the leftover and returns its path. The second argument is the kept file outside the
    // folder, not that folder, as the call in the test shows.
    std::function<fs::path(const fs::path& file, const fs::path& outside)> place;
    // True when the leftover must survive the write.
    bool stays;
};

void PrintTo(const leftover_row& row, std::ostream* out)
{
    *out << row.name;
}

fs::path regular(const fs::path& file, const std::string& name_suffix)
{
    // The file's full name with name_suffix appended, holding bytes that a cut-short write might
    // leave.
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
    // The leftover is placed before the write, so it is the write itself that clears it.
    const auto placed = row.place(file(), kept);
    ASSERT_FALSE(write_whole_file(file(), "new", suffix));
    // exists on symlink_status sees a link or a FIFO by its own entry, not by what it leads to.
    EXPECT_EQ(fs::exists(fs::symlink_status(placed)), row.stays);
    // Removing a link leftover must not touch the file it leads to.
    EXPECT_EQ(content_of(kept), "kept");
    EXPECT_EQ(content_of(file()), "new");
}

// Only two names count as a dead temporary of this file. One is the suffix alone. The other is the
// suffix, a dot, a process id in plain digits (no sign, no leading zero), a dot, and a lowercase
// token as long as the one in these rows, with nothing after it. Every other name stays, and so
// does another file's temporary.
INSTANTIATE_TEST_SUITE_P(
    rows, leftover_beside_the_file,
    ::testing::Values(
        leftover_row{"shared_name_of_older_writes",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp"); }, false},
        // The first process runs, and so may one that took the id after a restart: an id says nothing.
        leftover_row{"own_name_of_a_process_that_runs",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp.1.3f2a5b6c7d8e9f01"); }, false},
        leftover_row{"own_name_of_this_process",
                     [](const fs::path& file, const fs::path&) {
                         // Even this process's own id does not keep a leftover: a temporary that
                         // no write holds goes.
                         return regular(file, ".save_tmp." + std::to_string(::getpid()) + ".3f2a5b6c7d8e9f01");
                     },
                     false},
        leftover_row{"link_to_a_kept_file",
                     [](const fs::path& file, const fs::path& kept) {
                         // A link with a temporary's name goes as a name; the kept file it points
                         // at keeps its bytes.
                         const auto link = fs::path(file.string() + ".save_tmp.7.3f2a5b6c7d8e9f01");
                         fs::create_symlink(kept, link);
                         return link;
                     },
                     false},
        leftover_row{"fifo",
                     [](const fs::path& file, const fs::path&) {
                         const auto fifo = fs::path(file.string() + ".save_tmp");
                         // A FIFO at the shared name is removed like a regular leftover.
                         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                         return fifo;
                     },
                     false},
        leftover_row{"empty_folder",
                     [](const fs::path& file, const fs::path&) {
                         // An empty folder at the shared name is removed.
                         const auto folder = fs::path(file.string() + ".save_tmp");
                         fs::create_directory(folder);
                         return folder;
                     },
                     false},
        leftover_row{"folder_with_something_inside",
                     [](const fs::path& file, const fs::path&) {
                         // A folder with something inside is left; only an empty one goes.
                         const auto folder = fs::path(file.string() + ".save_tmp");
                         fs::create_directories(folder / "inside");
                         return folder;
                     },
                     true},
        leftover_row{"temporary_of_another_file",
                     [](const fs::path& file, const fs::path&) {
                         // This is a leftover of other.txt, not of settings.txt, so it stays even
                         // though its own suffix has the full pattern.
                         const auto other = file.parent_path() / "other.txt.save_tmp.7.3f2a5b6c7d8e9f01";
                         put(other, "half written");
                         return other;
                     },
                     true},
        leftover_row{"name_that_only_begins_alike",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmpx"); }, true},
        leftover_row{"name_without_a_process",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp.x.3f2a5b6c7d8e9f01"); }, true},
        // A player's own files may begin with a temporary's name: only the exact pattern is ours.
        leftover_row{"player_backup_with_a_year",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp.2024.backup-before-patch"); },
                     true},
        leftover_row{"name_ending_after_the_process",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp.1."); }, true},
        leftover_row{"player_notes",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp.99.notes.txt"); }, true},
        leftover_row{"token_too_short",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp.7.3f2a"); }, true},
        leftover_row{"token_in_capitals",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp.7.3F2A5B6C7D8E9F01"); }, true},
        leftover_row{"something_after_the_token",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp.7.3f2a5b6c7d8e9f01.old"); },
                     true},
        leftover_row{"process_with_a_sign",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp.-7.3f2a5b6c7d8e9f01"); }, true},
        leftover_row{"process_with_a_leading_zero",
                     [](const fs::path& file, const fs::path&) { return regular(file, ".save_tmp.07.3f2a5b6c7d8e9f01"); },
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the permission bits of the file are once written, and of its temporary while it is written.
struct mode_row {
    const char* name;
    // The bits of the file that is there; none for no file, and a link to a kept file where
    // link is set.
    std::optional<fs::perms> existing;
    // When set, a link to a kept 0600 file stands at the name instead of a file.
    bool link = false;
    // Bits passed in the options; none leaves the choice to the write.
    std::optional<fs::perms> asked;
    // The bits expected; none for a new file's usual bits.
    std::optional<fs::perms> expected;
};

void PrintTo(const mode_row& row, std::ostream* out)
{
    *out << row.name;
}

class mode_of_the_written_file : public whole_file, public ::testing::WithParamInterface<mode_row> {};

// 0666 less the umask, asked of the process the way the C library lets one.
fs::perms usual_bits()
{
    // The umask can only be read by setting it, so it is set to 0 and put back at once. With a
    // mask of 022 the result is 0644.
    const auto mask = ::umask(0);
    ::umask(mask);
    return static_cast<fs::perms>(0666 & ~mask);
}

TEST_P(mode_of_the_written_file, is_the_replaced_files_and_the_temporary_is_private)
{
    const auto& row = GetParam();
    if (row.link) {
        const auto kept = outside() / "kept.txt";
        put(kept, "kept");
        fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_symlink(kept, file());
    } else if (row.existing) {
        put(file(), "old");
        fs::permissions(file(), *row.existing);
    }
    std::vector<fs::perms> temporary_bits;
    // Called while the write is under way. Any entry other than the file is then the temporary,
    // and its bits are recorded before the content goes in.
    const auto produce = [&](const morvek::platform::whole_file_write& write) {
        for (const auto& entry : fs::directory_iterator(folder())) {
            if (entry.path() != file()) temporary_bits.push_back(fs::symlink_status(entry.path()).permissions());
        }
        return write("secret login");
    };
    // The asked bits and no backup.
    ASSERT_FALSE(write_whole_file(file(), produce, suffix, {row.asked, {}}));
    // Exactly one temporary was seen, and it was 0600 even when the finished file is wider. So the
    // content is never readable by others while it is being written.
    EXPECT_EQ(temporary_bits, std::vector<fs::perms>{fs::perms::owner_read | fs::perms::owner_write});
    // No expected bits means a new file's usual bits. A link's target bits (0600) are not carried
    // to the file that replaces the link.
    EXPECT_EQ(fs::symlink_status(file()).permissions() & fs::perms::all, row.expected.value_or(usual_bits()));
    EXPECT_EQ(content_of(file()), "secret login");
}

// 0600, 0640 and 0750 in turn.
constexpr auto owner_only = fs::perms::owner_read | fs::perms::owner_write;
constexpr auto group_reads = owner_only | fs::perms::group_read;
constexpr auto a_program = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

INSTANTIATE_TEST_SUITE_P(
    rows, mode_of_the_written_file,
    ::testing::Values(mode_row{"private_file_stays_private", owner_only, false, std::nullopt, owner_only},
                      mode_row{"group_readable_file_stays_so", group_reads, false, std::nullopt, group_reads},
                      mode_row{"program_stays_a_program", a_program, false, std::nullopt, a_program},
                      mode_row{"new_file_gets_the_usual_bits", std::nullopt, false, std::nullopt, std::nullopt},
                      mode_row{"link_gives_way_to_a_new_file", std::nullopt, true, std::nullopt, std::nullopt},
                      mode_row{"bits_asked_for_win", owner_only, false, a_program, a_program}),
    [](const auto& info) { return std::string(info.param.name); });

// A write that may leave a file already saying the same as it is: what stands at the name, and
// whether the write leaves it (the same file, untouched) or puts a new file in its place.
struct same_content_row {
    const char* name;
    std::function<void(const fs::path& file, const fs::path& outside)> place;
    std::optional<fs::perms> asked;
    // True when the same device and inode must still stand at the name after the write.
    bool left;
};

void PrintTo(const same_content_row& row, std::ostream* out)
{
    *out << row.name;
}

class write_of_the_same_content : public whole_file, public ::testing::WithParamInterface<same_content_row> {};

// A file's identity as device and inode; the defaulted == compares both.
struct identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const identity&) const = default;
};

identity identity_of(const fs::path& file)
{
    struct stat info {};
    // lstat, so a link's own identity is taken. A missing name gives the default identity.
    if (::lstat(file.c_str(), &info) != 0) return {};
    return {info.st_dev, info.st_ino};
}

TEST_P(write_of_the_same_content, leaves_only_a_lone_regular_file_that_already_says_it)
{
    const auto& row = GetParam();
    row.place(file(), outside());
    const auto before = identity_of(file());
    // unless_same() gives options under which a write may leave a file that matches. The row's
    // asked bits are laid over them.
    auto options = morvek::platform::unless_same();
    options.permissions = row.asked;
    ASSERT_FALSE(write_whole_file(file(), "same", suffix, options));
    // For the nothing row, before was the default identity, so the new file never matches it.
    EXPECT_EQ(identity_of(file()) == before, row.left);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
    EXPECT_EQ(content_of(file()), "same");
    // Leftovers of earlier writes go all the same.
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"settings.txt"});
    // Only rows that made a kept file outside the folder; it must still read "same".
    if (fs::exists(outside() / "kept.txt")) {
        EXPECT_EQ(content_of(outside() / "kept.txt"), "same");
    }
}

INSTANTIATE_TEST_SUITE_P(
    rows, write_of_the_same_content,
    ::testing::Values(
        same_content_row{"same_bytes", [](const fs::path& file, const fs::path&) { put(file, "same"); }, std::nullopt,
                         true},
        same_content_row{"same_bytes_and_a_leftover",
                         [](const fs::path& file, const fs::path&) {
                             put(file, "same");
                             // The file is left, yet this leftover still goes.
                             regular(file, ".save_tmp.7.3f2a5b6c7d8e9f01");
                         },
                         std::nullopt, true},
        same_content_row{"other_bytes", [](const fs::path& file, const fs::path&) { put(file, "other"); },
                         std::nullopt, false},
        same_content_row{"same_bytes_and_more", [](const fs::path& file, const fs::path&) { put(file, "same+"); },
                         std::nullopt, false},
        same_content_row{"same_bytes_other_bits_asked",
                         [](const fs::path& file, const fs::path&) {
                             put(file, "same");
                             // The bytes match, but 0600 is there and 0640 is asked, so the file
                             // is replaced.
                             fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
                         },
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, false},
        same_content_row{"link_to_the_same_bytes",
                         [](const fs::path& file, const fs::path& outside) {
                             put(outside / "kept.txt", "same");
                             // A link gives way to a file even when its target reads the same.
                             fs::create_symlink(outside / "kept.txt", file);
                         },
                         std::nullopt, false},
        same_content_row{"second_name_of_the_same_bytes",
                         [](const fs::path& file, const fs::path& outside) {
                             put(outside / "kept.txt", "same");
                             // A second hard link to the same bytes is not a lone file, so a new
                             // file takes the name.
                             fs::create_hard_link(outside / "kept.txt", file);
                         },
                         std::nullopt, false},
        same_content_row{"nothing", [](const fs::path&, const fs::path&) {}, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(whole_file, a_temporary_a_write_holds_stays_until_it_lets_go)
{
    const auto held = regular(file(), ".save_tmp.7.3f2a5b6c7d8e9f01");
    // A read-only descriptor is enough to hold an flock.
    const int handle = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    // LOCK_NB makes the lock fail at once, rather than wait, if anything already held it.
    ASSERT_EQ(::flock(handle, LOCK_EX | LOCK_NB), 0);
    // While the lock is held, the temporary counts as a write under way, so nothing is removed and
    // the list is empty.
    EXPECT_EQ(morvek::platform::remove_dead_temporaries(file(), suffix), std::vector<fs::path>{});
    EXPECT_TRUE(fs::exists(held));
    ::close(handle);
    // Closing the only descriptor released the lock, so the temporary is now dead and comes back
    // as the one path removed.
    EXPECT_EQ(morvek::platform::remove_dead_temporaries(file(), suffix), std::vector<fs::path>{held});
    EXPECT_FALSE(fs::exists(held));
}

} // namespace
