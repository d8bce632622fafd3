/*
 * Checks that open_regular_file gives a descriptor only for a regular file, and that it refuses
 * folders, FIFOs, sockets, missing names and links it must not follow with a set error and without
 * waiting. Each table row builds what stands at a path in a fresh temporary folder. The
 * parameterized test then opens it on a thread of its own, so an open that blocks shows up as a
 * timeout instead of a hung run. On success it checks the reported size and whether a one-byte
 * write goes through. On refusal it checks the error condition and that nothing was created where
 * a link leads.
 */
#include "platform/src/regular_file.h"

#include "support/folder_states.h"
#include "support/wait_bounds.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One case of the table: what to build at the path, how to open it, and the error expected.
// follow_link defaults to true, so rows that never set it open through links.
struct open_row {
    const char* name;
    std::function<void(const fs::path&)> make; // what stands at the path
    bool writable;
    std::optional<std::errc> refused; // none: it opens
    bool follow_link = true;
};

// Lets gtest show a failing row by its name alone, since a std::function member has nothing to
// print.
void PrintTo(const open_row& row, std::ostream* out)
{
    *out << row.name;
}

class regular_file_open : public ::testing::TestWithParam<open_row> {};

TEST_P(regular_file_open, opens_regular_files_only_and_never_waits)
{
    const auto& row = GetParam();
    QTemporaryDir dir;
    const fs::path path = dir.filePath("item").toStdString();
    row.make(path);
    const fs::path target = path.string() + ".target";
    // Link rows point at this sibling name. Whether it exists is noted before the open, so a
    // refused open can be shown to have created nothing there.
    const bool target_was_there = fs::exists(target);

    // On its own thread: an open that waits on a FIFO would otherwise hold the test for ever.
    auto opened = std::async(std::launch::async,
                             [&] { return morvek::platform::open_regular_file(path, row.writable, row.follow_link); });
    const bool answered = opened.wait_for(morvek::test::must_happen_within) == std::future_status::ready;
    // The future from std::async waits for its task when it is destroyed. So an open blocked on a
    // FIFO must be let go through release_fifo_readers before the assertion below leaves the test.
    if (!answered) morvek::test::release_fifo_readers(path);
    ASSERT_TRUE(answered) << "the open waited";
    const auto handle = opened.get();
    if (row.refused) {
        ASSERT_FALSE(handle);
        // Compared as error conditions, so any error code that maps to the row's errc matches.
        EXPECT_EQ(handle.error(), std::make_error_condition(*row.refused)) << handle.error().message();
        EXPECT_EQ(fs::exists(target), target_was_there) << "a refused open made the file a link leads to";
        return;
    }
    ASSERT_TRUE(handle) << handle.error().message();
    // Taken before the one-byte write below, so it is the size of the file as opened; a file the
    // open created reads as 0.
    EXPECT_EQ(handle->size, static_cast<std::int64_t>(fs::file_size(path)));
    const char byte = 'x';
    // A descriptor opened for reading only refuses the write with -1.
    EXPECT_EQ(::write(handle->handle, &byte, 1), row.writable ? 1 : -1);
    ::close(handle->handle);
    // For a link row this is the file the link leads to, since is_regular_file follows links.
    EXPECT_TRUE(fs::is_regular_file(path));
}

void regular_file(const fs::path& path)
{
    // Seven bytes, the size the no-create test expects.
    std::ofstream(path) << "content";
}

void nothing(const fs::path&) {}

// Each row's name becomes its test's name, so names keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    rows, regular_file_open,
    ::testing::Values(
        open_row{"regular_file_for_reading", regular_file, false, std::nullopt},
        open_row{"regular_file_for_writing", regular_file, true, std::nullopt},
        open_row{"missing_file_for_writing_is_created", nothing, true, std::nullopt},
        open_row{"missing_file_for_reading", nothing, false, std::errc::no_such_file_or_directory},
        open_row{"folder", [](const fs::path& p) { fs::create_directory(p); }, false, std::errc::is_a_directory},
        open_row{"fifo_for_reading", [](const fs::path& p) { ASSERT_TRUE(morvek::test::make_fifo(p)); }, false,
                 std::errc::no_such_device_or_address},
        open_row{"fifo_for_writing", [](const fs::path& p) { ASSERT_TRUE(morvek::test::make_fifo(p)); }, true,
                 std::errc::no_such_device_or_address},
        open_row{"socket", [](const fs::path& p) { ASSERT_TRUE(morvek::test::make_socket_file(p)); }, false,
                 std::errc::no_such_device_or_address},
        open_row{"link_to_a_regular_file",
                 [](const fs::path& p) {
                     regular_file(p.string() + ".target");
                     fs::create_symlink(p.string() + ".target", p);
                 },
                 false, std::nullopt},
        open_row{"link_that_leads_nowhere", [](const fs::path& p) { fs::create_symlink("nowhere", p); }, false,
                 std::errc::no_such_file_or_directory},
        open_row{"regular_file_not_following_links", regular_file, true, std::nullopt, false},
        open_row{"link_not_followed",
                 [](const fs::path& p) {
                     regular_file(p.string() + ".target");
                     // Not followed, a link is refused with the too-many-levels error even though
                     // its target exists.
                     fs::create_symlink(p.string() + ".target", p);
                 },
                 true, std::errc::too_many_symbolic_link_levels, false},
        open_row{"link_that_leads_nowhere_not_followed_creates_nothing",
                 [](const fs::path& p) { fs::create_symlink(p.string() + ".target", p); }, true,
                 std::errc::too_many_symbolic_link_levels, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Followed without creating, a link opens only to a file that is there: one that leads nowhere
// creates nothing where it points, nor does a missing name.
TEST(regular_file_open_without_create, opens_only_what_is_there)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    regular_file(folder / "kept.bin");
    fs::create_symlink(folder / "kept.bin", folder / "to_kept");
    fs::create_symlink(folder / "nowhere.bin", folder / "to_nowhere");

    // The fourth argument false asks for no creation. A link that leads to a file still opens it:
    // 7 bytes, from "content".
    const auto kept = morvek::platform::open_regular_file(folder / "to_kept", true, true, false);
    ASSERT_TRUE(kept) << kept.error().message();
    EXPECT_EQ(kept->size, 7);
    ::close(kept->handle);
    // A link whose target is missing and a plain missing name both give no_such_file_or_directory.
    for (const char* name : {"to_nowhere", "missing.bin"}) {
        const auto opened = morvek::platform::open_regular_file(folder / name, true, true, false);
        ASSERT_FALSE(opened) << name;
        EXPECT_EQ(opened.error(), std::errc::no_such_file_or_directory) << name;
    }
    // symlink_status sees any entry at the name, so even a dangling link left there would fail
    // this.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "nowhere.bin")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "missing.bin")));
}

} // namespace
