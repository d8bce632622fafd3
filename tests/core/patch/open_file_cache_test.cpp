// What the patcher's cache of open files opens, by what lies at a name, and how many it keeps open.

#include "core/src/patch/open_file_cache.h"
#include "core/src/patch/root_containment.h"
#include "support/folder_states.h"
#include "support/patch_tree_builder.h"
#include "utils/src/error.h"
#include "utils/src/format.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using morvek::core::open_file_cache;
using morvek::core::root_containment;
using morvek::test::read_file;
using morvek::test::write_file;

// Each test gets a fresh root and a separate outside folder, and QTemporaryDir removes both when
// the fixture ends.
class open_file_cache_test : public ::testing::Test {
protected:
    fs::path root() const { return fs::path(root_dir_.path().toStdString()); }
    fs::path outside() const { return fs::path(outside_dir_.path().toStdString()); }

    QTemporaryDir root_dir_;
    QTemporaryDir outside_dir_;
    // containment_ and cache_ both call root(), which reads root_dir_, so the folders must be
    // declared above them; cache_ is given containment_, so containment_ must be declared before
    // it.
    root_containment containment_{root()};
    open_file_cache cache_{root(), containment_};
};

struct name_row {
    const char* name;
    // Puts something at root/data/x.bin; outside is a folder beyond the root.
    std::function<void(const fs::path& root, const fs::path& outside)> place;
    bool writable;
    // found_missing tells open that the scan found nothing at the name; in the rows, only that
    // case opens a name where nothing exists.
    bool found_missing;
    // The reason it stays closed; none when it opens.
    std::error_condition failure;
};

// A default error_condition is false, so opens marks a row that is expected to open.
const std::error_condition opens{};
// This is compared as the default condition of the project's error code, so it matches however
// that code maps.
const std::error_condition leads_outside = morvek::utils::make_error_code(morvek::utils::error::leads_outside)
                                               .default_error_condition();

void PrintTo(const name_row& row, std::ostream* out)
{
    *out << row.name;
}

class what_lies_at_the_name : public open_file_cache_test, public ::testing::WithParamInterface<name_row> {};

TEST_P(what_lies_at_the_name, opens_only_a_regular_file_inside_the_root)
{
    const auto& row = GetParam();
    fs::create_directories(root() / "data");
    row.place(root(), outside());
    const auto file = root() / "data/x.bin";
    // A snapshot of the outside folder, compared after the open, shows that nothing was created or
    // changed there, including through the dangling link.
    const auto outside_before = morvek::test::read_tree(outside());

    // open returns a handle even when it fails: failure() says why, and is_open is false exactly
    // when a failure is expected.
    auto& opened = cache_.open("data/x.bin", row.writable, row.found_missing);
    if (row.failure) {
        EXPECT_EQ(cache_.failure(), row.failure) << cache_.failure().message();
    } else {
        EXPECT_FALSE(cache_.failure()) << cache_.failure().message();
    }
    EXPECT_EQ(opened.is_open(), !row.failure);
    EXPECT_EQ(morvek::test::read_tree(outside()), outside_before) << "something was made or changed outside";
    if (row.failure) return;
    EXPECT_EQ(opened.writable(), row.writable);
    // What the open says of the file is what a look at the name finds.
    struct stat found {};
    // The name is looked at after the open, so in the missing-name row a successful stat shows
    // that open created the file.
    ASSERT_EQ(::stat(file.c_str(), &found), 0);
    EXPECT_EQ(opened.size(), found.st_size);
    if (!row.found_missing) {
        ASSERT_TRUE(opened.opened_as());
        // The ctime is checked in nanoseconds, for example tv_sec 2 and tv_nsec 5 give 2000000005,
        // and the check runs only when something existed before the open.
        EXPECT_EQ(opened.opened_as()->identity, (morvek::platform::file_identity{found.st_dev, found.st_ino}));
        EXPECT_EQ(opened.opened_as()->ctime_ns, found.st_ctim.tv_sec * 1000000000LL + found.st_ctim.tv_nsec);
    }
}

INSTANTIATE_TEST_SUITE_P(
    rows, what_lies_at_the_name,
    ::testing::Values(
        name_row{"a_regular_file_read", [](const fs::path& r, const fs::path&) { write_file(r / "data/x.bin", "abc"); },
                 false, false, opens},
        name_row{"a_regular_file_written", [](const fs::path& r, const fs::path&) { write_file(r / "data/x.bin", "abc"); },
                 true, false, opens},
        name_row{"nothing_read", [](const fs::path&, const fs::path&) {}, false, false,
                 std::errc::no_such_file_or_directory},
        name_row{"nothing_where_the_scan_found_nothing", [](const fs::path&, const fs::path&) {}, true, true, opens},
        name_row{"a_folder", [](const fs::path& r, const fs::path&) { fs::create_directory(r / "data/x.bin"); }, true,
                 false, std::errc::is_a_directory},
        name_row{"a_fifo",
                 [](const fs::path& r, const fs::path&) { ASSERT_TRUE(morvek::test::make_fifo(r / "data/x.bin")); },
                 false, false, std::errc::no_such_device_or_address},
        name_row{"a_link_to_a_file_inside",
                 [](const fs::path& r, const fs::path&) {
                     write_file(r / "data/target.bin", "abc");
                     // The relative target resolves against data/, so the link stays inside the
                     // root and opens.
                     fs::create_symlink("target.bin", r / "data/x.bin");
                 },
                 true, false, opens},
        name_row{"a_link_to_a_file_outside",
                 [](const fs::path& r, const fs::path& o) {
                     write_file(o / "secret.bin", "secret");
                     // An absolute link to a file beyond the root is refused as leads_outside,
                     // even for reading its size.
                     fs::create_symlink(o / "secret.bin", r / "data/x.bin");
                 },
                 true, false, leads_outside},
        // Nothing is made where it points.
        name_row{"a_link_that_leads_nowhere",
                 [](const fs::path& r, const fs::path& o) { fs::create_symlink(o / "made.bin", r / "data/x.bin"); }, true,
                 true, std::errc::no_such_file_or_directory},
        name_row{"a_folder_link_that_leads_outside",
                 [](const fs::path& r, const fs::path& o) {
                     // Here data itself becomes a link to the outside folder, so the escape lies
                     // on the path rather than at the final name.
                     fs::remove(r / "data");
                     fs::create_directory_symlink(o, r / "data");
                 },
                 true, false, leads_outside}),
    [](const auto& info) { return std::string(info.param.name); });

// A file read and then asked for writing is opened again for writing; one open for writing serves a
// read.
TEST_F(open_file_cache_test, a_file_read_is_reopened_for_writing)
{
    write_file(root() / "x.bin", "abc");
    EXPECT_FALSE(cache_.open("x.bin", false).writable());
    // The read-only handle is replaced by a writable one under the same entry, which is why the
    // size stays 1.
    EXPECT_TRUE(cache_.open("x.bin", true).writable());
    // A read request is served by the writable handle already open.
    EXPECT_TRUE(cache_.open("x.bin", false).writable());
    EXPECT_EQ(cache_.size(), 1u);
    // close_read_only leaves the writable entry in place.
    cache_.close_read_only();
    EXPECT_EQ(cache_.size(), 1u);
    cache_.close("x.bin");
    EXPECT_EQ(cache_.size(), 0u);
}

// However many files one reuse reads, the descriptors they hold stay bounded; a file closed to make
// room opens again when it is asked for.
TEST_F(open_file_cache_test, open_files_stay_bounded_and_reopen_on_demand)
{
    constexpr int count = 1000;
    for (int i = 0; i < count; ++i) write_file(root() / morvek::utils::format("f{}.bin", i), "abc");
    // most records the peak number of open entries across all 1000 opens, which must never pass
    // 256.
    std::size_t most = 0;
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(cache_.open(morvek::utils::format("f{}.bin", i), false).is_open()) << i;
        most = std::max(most, cache_.size());
    }
    EXPECT_LE(most, 256u);
    // f0 was closed to make room long ago, and asking for it again opens it anew.
    EXPECT_TRUE(cache_.open("f0.bin", false).is_open());
}

} // namespace
