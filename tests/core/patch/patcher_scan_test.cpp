/*
 * Tests how the patcher scans the launcher folder: which files it finds outdated or extra, which
 * blocks it still wants, and what it writes back to the local database. They also cover unreadable
 * files and folders, links that lead out of the root, leftover staging copies, costly filter
 * patterns and a low descriptor limit. Most tests install a tree through the patch_tree fixture
 * and change the disk or the target. They then call load_local_db, set_remote_db and
 * scan_local_files in that order before reading the patcher's lists. The last part checks
 * block_hasher's pooled digests, its thread count and its destruction.
 */
#include "core/src/patch/block_hasher.h"
#include "core/src/patch/file_filter.h"
#include "core/src/patch/patchdb.h"
#include "core/src/patch/patchdb_save.h"
#include "core/src/patch/patcher.h"
#include "support/bounded_run.h"
#include "support/folder_states.h"
#include "support/log_capture.h"
#include "support/patch_tree_builder.h"
#include "support/patch_tree_fixture.h"
#include "utils/src/text.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using morvek::core::file_filter_list;
using morvek::core::patchdb;
using morvek::core::patcher;
using morvek::test::make_filters;
using morvek::test::patch_tree;
using morvek::test::patch_tree_builder;
using morvek::test::remote_of;
using morvek::test::standard_filters;
using morvek::test::standard_target;
using morvek::utils::error;

// ---- scan scenarios ----

enum class remote_kind { none, target, target_block_size_3 };

// One scan scenario. change runs after install and before the patcher exists; remote picks what
// set_remote_db receives; outdated and extra are the exact path sets expected. missing is a
// function of the target because block ids depend on the target's content and block size, and the
// target may be rebuilt with blocks of 3.
struct scan_row {
    std::string name;
    // Gets both the fixture and the builder: a change to the builder reaches the patcher only in
    // rows whose remote is not none.
    std::function<void(patch_tree&, patch_tree_builder&)> change; // to the disk, or to the target
    remote_kind remote;
    error expected; // error::ok for success
    std::set<std::string> outdated;
    std::set<std::string> extra;
    std::function<std::set<std::string>(const patch_tree_builder&)> missing; // expected missing ids
    // Checks particular to the row, run after all the common ones; nullptr skips them.
    std::function<void(patch_tree&, patcher&, const patch_tree_builder&)> check;
};

// Fixture for the scan rows: patch_tree's disk helpers with a scan_row as the parameter.
class patcher_scan : public patch_tree, public ::testing::WithParamInterface<scan_row> {
protected:
    // Forwards to the fixture's write; scan_rows is named a friend alongside it.
    void write_row(const std::string& path, const QByteArray& content) { write(path, content); }
    friend struct scan_rows;
};

// The error of a result that has to be a failure: a success fails the test rather than have its
// absent error read.
template <typename T>
std::error_code error_of(const morvek::utils::result<T>& result)
{
    // EXPECT rather than ASSERT, so the caller's own comparison still runs; on a success it
    // returns a default error_code instead of calling result.error(), which a success does not
    // hold.
    EXPECT_FALSE(result) << "succeeded where a failure was expected";
    return result ? std::error_code() : result.error();
}

// What the process has read through system calls so far, in bytes.
std::int64_t bytes_read_by_this_process()
{
    // The Linux per-process I/O counters, as "name: value" pairs; rchar counts bytes handed over
    // by read-like system calls, page cache included, so it measures what the process asked to
    // read, not disk traffic.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    // Each pass reads one key and one number; the loop ends at rchar: or when extraction fails,
    // such as at the end of the file.
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    // With no rchar the measurement cannot be trusted, so the test fails instead of comparing
    // against zero.
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// The expected-missing function for rows in which the scan should want no block at all.
std::set<std::string> none(const patch_tree_builder&)
{
    return {};
}

// Installs the standard target, applies the row's change, loads the local database, sets a remote
// if the row asks, then scans quickly with a progress callback. It compares outdated, extra and
// missing with the row, and the totals in missing_sizes with the sizes of the expected blocks.
TEST_P(patcher_scan, leaves_the_expected_work)
{
    const auto& row = GetParam();
    // A copy, so the row may change it or replace it wholesale for the block-size-3 case.
    auto target = standard_target();
    install(target);
    row.change(*this, target);

    auto p = make_patcher();
    ASSERT_TRUE(p->load_local_db());
    // With remote_kind::none the patcher has only its local database to judge the disk by.
    if (row.remote == remote_kind::target) {
        EXPECT_TRUE(p->set_remote_db(remote_of(target)));
    } else if (row.remote == remote_kind::target_block_size_3) {
        // Same files, blocks of 3 instead of 4: every block id differs from the installed ones,
        // which is what makes the remote disagree with the local database.
        patch_tree_builder other(3);
        for (const auto& [path, content] : target.files()) other.file(path, content);
        target = other;
        // Adopted all the same, but the block sizes disagree.
        EXPECT_EQ(error_of(p->set_remote_db(remote_of(target))), error::data_mismatch);
        // The mismatch is reported, yet the remote database is held with its own block size.
        EXPECT_EQ(p->remote_db()->block_size, 3u);
    }

    // Each report as (done, total), in call order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
    // false asks for a quick scan; a remote database can still make it read files, as the test of
    // a remote version shows further down.
    const auto result = p->scan_local_files(false, filters, [&](const std::uint32_t& i, const std::uint32_t& n) {
        progress.emplace_back(i, n);
    });
    if (row.expected == error::ok) {
        EXPECT_TRUE(result) << result.error().message();
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), row.expected);
    }
    // Even a failing scan must report progress at least once.
    ASSERT_FALSE(progress.empty());
    // The final report says the work is complete: done equals total.
    EXPECT_EQ(progress.back().first, progress.back().second);
    // Every report but the last counts from zero in steps of one: report i has done == i; the
    // totals are checked only on the last.
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_EQ(progress[i].first, i);

    std::set<std::string> outdated;
    for (const auto& path : p->outdated_files()) outdated.insert(morvek::utils::path_to_string(path));
    EXPECT_EQ(outdated, row.outdated);
    std::set<std::string> extra;
    for (const auto& path : p->extra_files()) extra.insert(morvek::utils::path_to_string(path));
    EXPECT_EQ(extra, row.extra);

    // Gathered into a vector first, so a duplicated id shows up as a size difference against the
    // set.
    std::vector<std::string> missing_list;
    for (const auto& id : p->missing_blocks()) missing_list.push_back(id.to_hex());
    const std::set<std::string> missing(missing_list.begin(), missing_list.end());
    EXPECT_EQ(missing.size(), missing_list.size()) << "an id is listed twice";
    const auto expected_missing = row.missing(target);
    EXPECT_EQ(missing, expected_missing);
    // The expected missing bytes are the sizes of the expected blocks added up; for a 10-byte file
    // in blocks of 4 that is 4 + 4 + 2 = 10.
    std::int64_t expected_bytes = 0;
    const auto blocks = target.blocks();
    for (const auto& id : expected_missing) expected_bytes += blocks.at(id).size();
    EXPECT_EQ(p->missing_sizes().missing_bytes, expected_bytes);
    // outdated_files in missing_sizes counts files, so it must equal the number of outdated paths
    // in the row.
    EXPECT_EQ(p->missing_sizes().outdated_files, row.outdated.size());
    // No block has been accepted yet, so nothing is pending.
    EXPECT_EQ(p->missing_sizes().pending_bytes, 0);
    if (row.check) row.check(*this, *p, target);
    // The scan keeps no file open.
    EXPECT_EQ(p->open_file_count(), 0u);
}

// Block ids of one target file as a set: a block repeated within the file counts once.
std::set<std::string> ids_of(const patch_tree_builder& target, const std::string& path)
{
    const auto ids = target.block_ids(path);
    return {ids.begin(), ids.end()};
}

// One instance per row; the last lambda turns each row's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    rows, patcher_scan,
    ::testing::Values(
        scan_row{"unchanged_quick_scan", [](auto&, auto&) {}, remote_kind::none, error::ok, {}, {}, none,
                 [](patch_tree& t, patcher& p, const patch_tree_builder&) {
                     // Nothing marked dirty by this scan, and the saved database as it was.
                     EXPECT_EQ(p.local_db_version().is_dirty, false);
                     // A quick scan that finds nothing changed leaves the saved database with all
                     // four entries the standard target installed.
                     EXPECT_EQ(t.saved_db()->files.size(), 4u);
                 }},
        scan_row{"same_size_and_time_stamp_is_not_read",
                 [](patch_tree& t, auto&) {
                     // Keeps the size and time stamp of data/a.bin while its bytes change; a quick
                     // scan trusts both and does not read the file, so nothing is outdated.
                     const auto before = t.mtime("data/a.bin");
                     t.write("data/a.bin", "AAAABBBBCC");
                     t.set_mtime("data/a.bin", before);
                 },
                 remote_kind::none, error::ok, {}, {}, none, nullptr},
        scan_row{"same_content_new_time_stamp",
                 [](patch_tree& t, auto&) { t.set_mtime("data/a.bin", QDateTime::fromMSecsSinceEpoch(1600000000123LL, Qt::UTC)); },
                 remote_kind::none, error::ok, {}, {}, none,
                 [](patch_tree& t, patcher&, const patch_tree_builder&) {
                     // Only the time stamp changed, yet the new stamp, to the millisecond, reaches
                     // the saved database.
                     EXPECT_EQ(t.saved_db()->files.at("data/a.bin").mtime->toMSecsSinceEpoch(), 1600000000123LL);
                 }},
        scan_row{"deleted_file_without_remote_database",
                 [](patch_tree& t, auto&) { fs::remove(t.root() / "data/b.bin"); }, remote_kind::none,
                 error::data_mismatch, {}, {}, none,
                 [](patch_tree&, patcher& p, const patch_tree_builder&) {
                     // Without a remote database the deleted file cannot be restored: the scan
                     // fails with data_mismatch and the local database is marked dirty.
                     EXPECT_EQ(p.local_db_version().is_dirty, true);
                 }},
        scan_row{"deleted_file_with_remote_database",
                 [](patch_tree& t, auto&) { fs::remove(t.root() / "data/b.bin"); }, remote_kind::target, error::ok,
                 {"data/b.bin"}, {}, [](const auto& target) { return ids_of(target, "data/b.bin"); },
                 [](patch_tree&, patcher& p, const patch_tree_builder&) {
                     // The deleted file keeps its entry with size 0, the placeholder checksum, no
                     // blocks and state 2, while every block of it becomes missing.
                     const auto& entry = p.local_db()->files.at("data/b.bin");
                     EXPECT_EQ(entry.size, 0);
                     EXPECT_EQ(entry.checksum, patcher::placeholder_checksum());
                     EXPECT_TRUE(entry.blocks.empty());
                     EXPECT_EQ(entry.state, std::optional<std::uint32_t>(2));
                 }},
        scan_row{"new_managed_file_without_remote_database",
                 [](patch_tree& t, auto&) { t.write("data/new.bin", "new"); }, remote_kind::none,
                 error::data_mismatch, {}, {}, none, nullptr},
        scan_row{"new_managed_file_with_remote_database",
                 [](patch_tree& t, auto&) { t.write("data/deep/new.bin", "new"); }, remote_kind::target, error::ok,
                 {}, {"data/deep/new.bin"}, none,
                 [](patch_tree&, patcher& p, const patch_tree_builder&) {
                     // A new file under a managed prefix that the remote does not list is extra,
                     // and its entry has state 1.
                     EXPECT_EQ(p.local_db()->files.at("data/deep/new.bin").state, std::optional<std::uint32_t>(1));
                 }},
        scan_row{"new_ignored_file",
                 [](patch_tree& t, auto&) { t.write("other/notes.txt", "notes"); }, remote_kind::none, error::ok, {},
                 {}, none,
                 [](patch_tree&, patcher& p, const patch_tree_builder&) {
                     // A file outside every managed pattern gets no entry at all.
                     EXPECT_FALSE(p.local_db()->files.contains("other/notes.txt"));
                 }},
        scan_row{"changed_filters_make_the_scan_full",
                 [](patch_tree& t, auto&) {
                     // Like the unchanged-stamp row, plus one more filter: new filters make the
                     // scan full, so the altered bytes are read, and with no remote the scan
                     // reports data_mismatch.
                     const auto before = t.mtime("data/a.bin");
                     t.write("data/a.bin", "AAAABBBBCC");
                     t.set_mtime("data/a.bin", before);
                     t.filters.push_back(make_filters(json::parse(R"([{"pattern": "^extra/", "type": "m"}])"))[0]);
                 },
                 remote_kind::none, error::data_mismatch, {}, {}, none,
                 [](patch_tree& t, patcher&, const patch_tree_builder&) {
                     // The saved filters hash is the new one, so the next start can tell whether
                     // the filters changed again.
                     EXPECT_EQ(*t.saved_db()->filters_hash, morvek::core::filters_hash(t.filters));
                 }},
        scan_row{"different_remote_block_size",
                 [](patch_tree& t, auto&) { t.write("data/a.bin", "aaaabbbbcd"); }, remote_kind::target_block_size_3,
                 error::ok, {"data/a.bin"}, {},
                 [](const auto& target) {
                     // Blocks of 3 bytes: "aaa" "abb" "bbc" "c" — the last one is nowhere on disk.
                     return std::set<std::string>{target.block_ids("data/a.bin").back()};
                 },
                 [](patch_tree& t, patcher& p, const patch_tree_builder&) {
                     // The local database adopts the remote block size, re-blocking every file,
                     // and the new size reaches the saved file.
                     EXPECT_EQ(p.local_db()->block_size, 3u);
                     EXPECT_EQ(p.local_db()->files.at("data/b.bin").blocks.size(), 5u); // 13 bytes
                     EXPECT_EQ(t.saved_db()->block_size, 3u);
                 }},
        scan_row{"read_only_file_that_differs",
                 [](patch_tree& t, auto&) { t.write("cfg/x.ini", "k=2\r\nz=3\r\n!"); }, remote_kind::target, error::ok,
                 {}, {}, none,
                 [](patch_tree&, patcher& p, const patch_tree_builder&) {
                     // cfg/x.ini differs on disk, yet it is neither outdated nor missing blocks:
                     // its entry takes the checksum of the disk's bytes and its state is not 2.
                     const auto& entry = p.local_db()->files.at("cfg/x.ini");
                     EXPECT_EQ(entry.checksum.to_hex(), patch_tree_builder::sha1_hex("k=2\r\nz=3\r\n!"));
                     EXPECT_NE(entry.state, std::optional<std::uint32_t>(2));
                 }},
        scan_row{"read_only_file_missing_on_disk",
                 [](patch_tree& t, auto&) { fs::remove(t.root() / "cfg/x.ini"); }, remote_kind::target, error::ok, {},
                 {}, [](const auto& target) { return ids_of(target, "cfg/x.ini"); },
                 [](patch_tree&, patcher& p, const patch_tree_builder&) {
                     // The same file, removed from disk, is wanted back: its blocks are missing
                     // and its state is 2.
                     EXPECT_EQ(p.local_db()->files.at("cfg/x.ini").state, std::optional<std::uint32_t>(2));
                 }},
        scan_row{"block_shared_by_two_files",
                 [](patch_tree&, patch_tree_builder& target) {
                     // Both files get the block QQQQ, which neither has on disk; the missing set
                     // holds it once although two files want it, and reusable_blocks is expected
                     // empty.
                     target.file("data/a.bin", "aaaaQQQQcc").file("data/sub/c.bin", "xxxxQQQQ");
                 },
                 remote_kind::target, error::ok, {"data/a.bin", "data/sub/c.bin"}, {},
                 [](const auto&) { return std::set<std::string>{patch_tree_builder::sha1_hex("QQQQ")}; },
                 [](patch_tree&, patcher& p, const patch_tree_builder&) {
                     EXPECT_TRUE(p.reusable_blocks().empty());
                 }}),
    [](const auto& info) { return info.param.name; });

// With no local database file, load_local_db fails with file_not_found, scanning and comparing
// fail with invalid_argument, and a null remote fails with parse_failed.
TEST_F(patch_tree, scan_without_any_database_is_invalid_argument)
{
    auto p = make_patcher();
    EXPECT_EQ(error_of(p->load_local_db()), error::file_not_found);
    EXPECT_EQ(error_of(p->scan_local_files(true, filters, std::nullopt)), error::invalid_argument);
    EXPECT_EQ(error_of(p->compare_with_remote()), error::invalid_argument);
    EXPECT_EQ(error_of(p->set_remote_db(nullptr)), error::parse_failed);
    // A block size the reader would refuse is refused here too: the patcher holds whole blocks.
    auto huge = std::make_shared<patchdb>();
    // 128 << 20 is 134217728 bytes: set_remote_db refuses this block size with parse_failed and
    // holds no remote database afterwards.
    huge->block_size = 128u << 20;
    EXPECT_EQ(error_of(p->set_remote_db(huge)), error::parse_failed);
    EXPECT_FALSE(p->remote_db());
    // After the failed load the version reads as empty and the database counts as dirty.
    EXPECT_EQ(p->local_db_version().version, "");
    EXPECT_TRUE(p->local_db_version().is_dirty);
}

TEST_F(patch_tree, missing_root_and_broken_database)
{
    // A root that does not exist fails loading, setting a remote and scanning alike with
    // directory_not_found.
    patcher missing(root() / "nowhere", root() / "nowhere" / "db");
    EXPECT_EQ(error_of(missing.load_local_db()), error::directory_not_found);
    EXPECT_EQ(error_of(missing.set_remote_db(remote_of(standard_target()))), error::directory_not_found);
    EXPECT_EQ(error_of(missing.scan_local_files(true, filters, std::nullopt)), error::directory_not_found);

    // Text that is not JSON, and JSON of the wrong shape, both give parse_failed.
    write("gamedata/quilmar-client.qldb", "{ not json");
    EXPECT_EQ(error_of(make_patcher()->load_local_db()), error::parse_failed);
    write("gamedata/quilmar-client.qldb", R"({"version": 1, "patchdb": {"version": "r"}})");
    EXPECT_EQ(error_of(make_patcher()->load_local_db()), error::parse_failed);
}

// ---- what cannot be read ----

// Whether the running user may read a file: as the super-user too, by setting aside its right to
// read everything for as long as the holder lives.
class unreadable_things : public patch_tree {
protected:
    // Skips the whole test when the holder reports it could not take effect.
    void SetUp() override
    {
        if (!unprivileged_.active()) GTEST_SKIP() << "the super-user's file privileges cannot be set aside here";
    }
    void TearDown() override
    {
        // Gives each locked path back its owner rights, so that the tree can be removed after the
        // test.
        for (const auto& path : locked_) fs::permissions(root() / path, fs::perms::owner_all);
    }
    void lock(const std::string& path)
    {
        // Mode none takes away read, write and search from everyone; the path is recorded for
        // TearDown.
        fs::permissions(root() / path, fs::perms::none);
        locked_.push_back(path);
    }

private:
    // Constructed with the fixture, so it is held from SetUp to the end of the test.
    morvek::test::without_file_privileges unprivileged_;
    std::vector<std::string> locked_;
};

struct unreadable_file_row {
    std::string name;
    // true asks scan_local_files for a full scan.
    bool full;
    error expected; // error::ok for success
};

// gtest prints parameters through PrintTo; printing the name alone keeps failure messages short.
void PrintTo(const unreadable_file_row& row, std::ostream* out)
{
    *out << row.name;
}

class unreadable_file : public unreadable_things, public ::testing::WithParamInterface<unreadable_file_row> {};

// A quick scan takes a file whose size and time stamp match its entry without opening it; a scan
// that reads the file says why it cannot, by name, and saves nothing.
TEST_P(unreadable_file, is_read_only_when_the_scan_must)
{
    auto target = standard_target();
    install(target);
    const auto saved = morvek::test::read_file(db_path());
    // Locked after install, so its entry already matches its size and time stamp.
    lock("data/b.bin");
    auto p = make_patcher();
    ASSERT_TRUE(p->load_local_db());
    const auto result = p->scan_local_files(GetParam().full, filters, std::nullopt);
    // On a quick scan the entry matches, the file is never opened, and nothing is marked dirty.
    if (GetParam().expected == error::ok) {
        EXPECT_TRUE(result) << p->last_failure();
        EXPECT_EQ(p->local_db_version().is_dirty, false);
        return;
    }
    // A full scan must open the file: it fails with parse_failed, names the cause and the relative
    // path, and the saved database keeps its exact bytes.
    EXPECT_EQ(error_of(result), GetParam().expected);
    EXPECT_EQ(p->last_failure(), "Permission denied: data/b.bin");
    EXPECT_EQ(morvek::test::read_file(db_path()), saved);
}

INSTANTIATE_TEST_SUITE_P(rows, unreadable_file,
                         ::testing::Values(unreadable_file_row{"unchanged_on_a_quick_scan", false, error::ok},
                                           unreadable_file_row{"read_by_a_full_scan", true, error::parse_failed}),
                         [](const auto& info) { return info.param.name; });

struct unreadable_folder_row {
    std::string name;
    // Listed by the server inside the folder, if anything.
    std::string listed;
    std::string failure; // empty when the scan passes the folder over
};

void PrintTo(const unreadable_folder_row& row, std::ostream* out)
{
    *out << row.name;
}

class unreadable_folder : public unreadable_things, public ::testing::WithParamInterface<unreadable_folder_row> {};

// Under a prefix the filters manage: nothing in such a folder could be written or deleted, and
// only what a database lists there is the update's business.
TEST_P(unreadable_folder, is_passed_over_unless_it_holds_a_listed_file)
{
    const auto& row = GetParam();
    auto target = standard_target();
    install(target);
    // A file the target never lists, standing for one that belongs to someone else.
    write("data/locked/other-user.bin", "theirs");
    // When the row names a listed file, it is written to disk and added to the target, so the
    // server wants it.
    if (!row.listed.empty()) {
        write(row.listed, "listed");
        target.file(row.listed, "listed");
    }
    // Locked after the writes, so the scan cannot list the folder.
    lock("data/locked");
    morvek::test::log_capture log;
    auto p = make_patcher();
    ASSERT_TRUE(p->load_local_db());
    (void)p->set_remote_db(remote_of(target));
    const auto result = p->scan_local_files(false, filters, std::nullopt);
    // With nothing listed inside, the scan passes, logs exactly one message naming the folder and
    // reports neither outdated nor extra files; with a listed file it fails with parse_failed and
    // that file's name.
    if (row.failure.empty()) {
        EXPECT_TRUE(result) << p->last_failure();
        EXPECT_EQ(log.count("data/locked"), 1u) << "one warning names the folder";
        EXPECT_TRUE(p->outdated_files().empty());
        EXPECT_TRUE(p->extra_files().empty());
    } else {
        EXPECT_EQ(error_of(result), error::parse_failed);
        EXPECT_EQ(p->last_failure(), row.failure);
    }
}

INSTANTIATE_TEST_SUITE_P(
    rows, unreadable_folder,
    ::testing::Values(unreadable_folder_row{"holding_nothing_listed", "", ""},
                      unreadable_folder_row{"holding_a_listed_file", "data/locked/game.bin",
                                            "Permission denied: data/locked/game.bin"}),
    [](const auto& info) { return info.param.name; });

// Its own database is read up to the same ceiling as a downloaded one; beyond it the file is
// refused unread, and the scan that follows writes a new one.
TEST_F(patch_tree, a_local_database_beyond_the_ceiling_is_refused_unread_and_rebuilt)
{
    auto target = standard_target();
    // The files are written but no database is, so only the oversized file stands where the
    // database belongs.
    morvek::test::write_tree(root(), target.files());
    fs::create_directories(db_path().parent_path());
    {
        // Sparse: it takes no room on the disk.
        QFile huge(QString::fromStdString(db_path().string()));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // One byte over the ceiling.
        ASSERT_TRUE(huge.resize(morvek::core::max_patchdb_bytes + 1));
    }
    // rchar before and after the load differ by less than 1 MiB, so the file was refused by its
    // size and not read.
    const auto read_before = bytes_read_by_this_process();
    auto p = make_patcher();
    EXPECT_EQ(error_of(p->load_local_db()), error::parse_failed);
    EXPECT_LT(bytes_read_by_this_process() - read_before, std::int64_t{1} << 20);

    (void)p->set_remote_db(remote_of(target));
    // With a remote database the scan rebuilds a database of normal size, with one entry per
    // target file.
    ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt)) << p->last_failure();
    EXPECT_LT(static_cast<std::int64_t>(fs::file_size(db_path())), std::int64_t{1} << 20);
    EXPECT_EQ(saved_db()->files.size(), target.files().size());
}

TEST_F(patch_tree, remote_database_makes_the_scan_full_and_takes_its_version)
{
    auto target = standard_target();
    install(target);
    // The same disguised change as in the quick-scan row: size and stamp kept, bytes altered.
    const auto before = mtime("data/a.bin");
    write("data/a.bin", "AAAABBBBCC");
    set_mtime("data/a.bin", before);

    // Same files under a new version, r2.
    patch_tree_builder next(4, "r2");
    for (const auto& [path, content] : target.files()) next.file(path, content);
    auto p = make_patcher();
    ASSERT_TRUE(p->load_local_db());
    ASSERT_TRUE(p->set_remote_db(remote_of(next)));
    ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt));
    EXPECT_EQ(p->outdated_files().count("data/a.bin"), 1u);
    // The local database takes the remote version and stays dirty until the update is done.
    EXPECT_EQ(p->local_db_version().version, "r2");
    EXPECT_TRUE(p->local_db_version().is_dirty);
    // "aaaa", "bbbb" and "cc" are nowhere on disk now.
    EXPECT_EQ(p->missing_blocks().size(), 3u);
    // 4 + 4 + 2 bytes: the three blocks of the original a.bin.
    EXPECT_EQ(p->missing_sizes().missing_bytes, 10);
}

// A save writes a new file and renames it over the old one, so each save leaves another inode.
ino_t inode_of(const fs::path& path)
{
    // On a failed stat the expectation fails and the zeroed inode is returned.
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

TEST_F(patch_tree, closing_after_a_scan_writes_the_saved_database_again_only_when_it_changed)
{
    // As a start with no update due leaves it: the database holds the current version, so the
    // scan is a quick one without a remote database, and the flush has nothing to write.
    auto target = standard_target();
    install(target);
    auto p = make_patcher();
    ASSERT_TRUE(p->load_local_db());
    ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt));
    // The inode after the scan's own save, if it made one.
    const auto scanned = inode_of(db_path());
    ASSERT_TRUE(p->flush(std::nullopt));
    p.reset();
    EXPECT_EQ(inode_of(db_path()), scanned) << "an unchanged database was saved again";

    // A block taken in after the scan waits in the buffer: closing writes it and records the file.
    auto changed = standard_target();
    // Only the last block differs from the installed file, so one block is missing.
    changed.file("data/a.bin", "aaaabbbbcd");
    p = make_patcher();
    ASSERT_TRUE(p->load_local_db());
    ASSERT_TRUE(p->set_remote_db(remote_of(changed)));
    ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt));
    const auto blocks = changed.blocks();
    for (const auto& id : p->missing_blocks()) {
        const auto& block = blocks.at(id.to_hex());
        ASSERT_TRUE(p->accept_block(id, std::vector<std::uint8_t>(block.begin(), block.end()), std::nullopt));
    }
    // The accepted block is held in the buffer, not yet written.
    ASSERT_EQ(p->buffered_count(), 1u);
    const auto taken_in = inode_of(db_path());
    // Destroying the patcher must write the buffered block and save the database, which gives a
    // new inode.
    p.reset();
    EXPECT_NE(inode_of(db_path()), taken_in) << "closing lost the block taken in after the scan";
}

struct saved_after_scan_row {
    const char* name;
    std::function<void(patch_tree&)> change;
    // true asks for a full scan.
    bool full;
    // Whether the scan found something to record, and so saved the database.
    bool saved;
};

void PrintTo(const saved_after_scan_row& row, std::ostream* out)
{
    *out << row.name;
}

class saved_after_scan : public patch_tree, public ::testing::WithParamInterface<saved_after_scan_row> {};

// Every start scans; one that finds every file as recorded must not write the whole database again.
// One that finds a change saves what it found, as before.
TEST_P(saved_after_scan, only_what_changed_is_saved)
{
    const auto& row = GetParam();
    install(standard_target());
    // An old time stamp on the database file, so a rewrite would also show in its time stamp.
    const auto old_time = QDateTime::fromMSecsSinceEpoch(1500000000123LL, Qt::UTC);
    set_mtime("gamedata/quilmar-client.qldb", old_time);
    const auto text_before = morvek::test::read_file(db_path());
    const auto inode_before = inode_of(db_path());
    if (row.change) row.change(*this);

    auto p = make_patcher();
    ASSERT_TRUE(p->load_local_db());
    (void)p->scan_local_files(row.full, filters, std::nullopt);
    // Kept past p.reset(), so the saved file can be compared with what the scan held.
    const auto held = p->local_db();
    // Destroys the patcher, and with it any save on closing, before the disk is examined.
    p.reset();

    // Unchanged rows: the inode, the time stamp and the bytes must all be as before.
    if (!row.saved) {
        EXPECT_EQ(inode_of(db_path()), inode_before) << "saved again";
        EXPECT_EQ(mtime("gamedata/quilmar-client.qldb"), old_time);
        EXPECT_EQ(morvek::test::read_file(db_path()), text_before);
        return;
    }
    // Changed rows: a new file whose entries, dirty flag and filters hash equal those the scan
    // held.
    EXPECT_NE(inode_of(db_path()), inode_before) << "not saved";
    const auto saved = saved_db();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->files == held->files) << "the saved files differ from those the scan found";
    EXPECT_EQ(saved->is_dirty, held->is_dirty);
    EXPECT_EQ(saved->filters_hash, held->filters_hash);
}

INSTANTIATE_TEST_SUITE_P(
    rows, saved_after_scan,
    ::testing::Values(
        saved_after_scan_row{"unchanged_files_on_a_quick_scan", nullptr, false, false},
        saved_after_scan_row{"unchanged_files_read_by_a_full_scan", nullptr, true, false},
        saved_after_scan_row{"a_file_with_a_new_time_stamp",
                             [](patch_tree& t) {
                                 // Only the time stamp changes.
                                 t.set_mtime("data/a.bin", QDateTime::fromMSecsSinceEpoch(1600000000123LL, Qt::UTC));
                             },
                             false, true},
        saved_after_scan_row{"a_file_changed_at_its_size",
                             [](patch_tree& t) {
                                 // New bytes of the same size with a new stamp.
                                 t.write("data/a.bin", "AAAABBBBCC");
                                 t.set_mtime("data/a.bin", QDateTime::fromMSecsSinceEpoch(1600000000123LL, Qt::UTC));
                             },
                             false, true},
        saved_after_scan_row{"a_new_managed_file", [](patch_tree& t) { t.write("data/new.bin", "new"); }, false, true},
        saved_after_scan_row{"a_deleted_file", [](patch_tree& t) { fs::remove(t.root() / "data/b.bin"); }, false,
                             true},
        saved_after_scan_row{"changed_filters",
                             [](patch_tree& t) {
                                 // The same extra filter as in the scan rows.
                                 t.filters.push_back(make_filters(json::parse(R"([{"pattern": "^extra/", "type": "m"}])"))[0]);
                             },
                             false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A new block size drops the entries no scan will hash again (here one of the launcher's own
// files, listed by a launcher that did not know it as its own); the drop reaches the file with the
// block size, whatever else the scan did or did not change.
TEST_F(patch_tree, what_a_new_block_size_drops_is_saved)
{
    // A hand-built local database: block size 4, dirty, the current filters hash, and one entry
    // under the database's own folder.
    patchdb local;
    local.version = "r1";
    local.block_size = 4;
    local.is_dirty = true;
    local.filters_hash = morvek::core::filters_hash(filters);
    patchdb::file_entry listed;
    // Checksum and single block both hash "x", with size 1: a one-block file.
    listed.checksum = morvek::utils::sha1_digest::from_hex(patch_tree_builder::sha1_hex("x"));
    listed.size = 1;
    listed.blocks = {listed.checksum};
    local.files.emplace("gamedata/qodata/quilmarconfig.ini", listed);
    fs::create_directories(db_path().parent_path());
    ASSERT_TRUE(morvek::core::write_patchdb(local, db_path()));

    auto p = make_patcher();
    ASSERT_TRUE(p->load_local_db());
    // The remote has the same version but blocks of 8; set_remote_db reports data_mismatch for the
    // block size.
    EXPECT_EQ(p->set_remote_db(remote_of(patch_tree_builder(8, "r1"))).error(), error::data_mismatch);
    ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt)) << p->last_failure();
    // The scan drops the entry rather than hash it again.
    EXPECT_TRUE(p->local_db()->files.empty());
    // Only what the scan changed is saved: no flush completes the update and clears the dirty flag.
    p->set_final_flush(false);
    p.reset();

    const auto saved = saved_db();
    ASSERT_TRUE(saved);
    // The saved file has the new block size and no entries.
    EXPECT_EQ(saved->block_size, 8u);
    EXPECT_TRUE(saved->files.empty()) << "the dropped entry was not saved";
}

TEST_F(patch_tree, every_file_matching_the_remote_compares_nothing)
{
    // A remote identical to what is installed: nothing is pending, missing or outdated.
    auto target = standard_target();
    install(target);
    auto p = make_patcher();
    ASSERT_TRUE(p->load_local_db());
    ASSERT_TRUE(p->set_remote_db(remote_of(target)));
    ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt));
    const auto sizes = p->missing_sizes();
    EXPECT_EQ(sizes.pending_bytes, 0);
    EXPECT_EQ(sizes.missing_bytes, 0);
    EXPECT_EQ(sizes.outdated_files, 0u);
    EXPECT_TRUE(p->missing_blocks().empty());
}

// ---- copies that an update cut short left ----

// A file with other names is copied beside itself before an update writes it; a launcher killed
// meanwhile leaves the partial copy. The next start's scan, which lists every folder anyway,
// removes it whether or not its file is copied again; one that a running launcher still holds
// stays, and so do the player's files that only look alike.
struct leftover_row {
    // Path of the leftover relative to the root; held says whether the test keeps an exclusive
    // lock on it during the scan.
    const char* name;
    const char* leftover;
    bool held;
};

void PrintTo(const leftover_row& row, std::ostream* out)
{
    *out << row.name;
}

// Each leftover row runs both with no remote database and with one.
class leftover_copy : public patch_tree, public ::testing::WithParamInterface<std::tuple<leftover_row, remote_kind>> {};

TEST_P(leftover_copy, goes_at_the_next_scan_unless_a_launcher_holds_it)
{
    const auto& [row, remote] = GetParam();
    const auto target = standard_target();
    install(target);
    const auto leftover = root() / row.leftover;
    write(row.leftover, "the first bytes of a copy");
    // Names that carry the marker without the leftover's form; the scan must leave every one of
    // them.
    const std::vector<std::string> look_alikes{"other/.own_tmp", "other/x.bin.own_tmp.txt",
                                               "other/.own_tmp.12.notes", "other/.own_tmp.12.3F2A5B6C7D8E9F01"};
    for (const auto& name : look_alikes) write(name, "the player's");
    // An open descriptor with a non-blocking exclusive flock, as a running launcher holding its
    // copy would have; the scan must leave such a file.
    const int held = row.held ? ::open(leftover.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (row.held) {
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }

    auto p = make_patcher();
    ASSERT_TRUE(p->load_local_db());
    if (remote == remote_kind::target) {
        ASSERT_TRUE(p->set_remote_db(remote_of(target)));
    }
    const auto scanned = p->scan_local_files(false, filters, std::nullopt);
    // Closed only after the scan, so the lock lasts through all of it.
    if (held >= 0) ::close(held);
    ASSERT_TRUE(scanned) << p->last_failure();

    // symlink_status does not follow links; the leftover must exist exactly when it was held.
    EXPECT_EQ(fs::exists(fs::symlink_status(leftover)), row.held);
    EXPECT_FALSE(p->local_db()->files.contains(row.leftover)) << "a copy of the launcher's taken for game data";
    EXPECT_TRUE(p->extra_files().empty());
    for (const auto& name : look_alikes) EXPECT_TRUE(fs::exists(root() / name)) << name;
    // Dirty only when a remote database was set: removing the leftover alone does not count as a
    // change to the game data.
    EXPECT_EQ(p->local_db_version().is_dirty, remote == remote_kind::target) << "the game data taken as changed";
}

INSTANTIATE_TEST_SUITE_P(
    rows, leftover_copy,
    ::testing::Combine(
        ::testing::Values(leftover_row{"named_as_this_launcher_stages", "data/.own_tmp.4242.0123456789abcdef", false},
                          leftover_row{"named_after_its_file_as_earlier_launchers_staged",
                                       "data/sub/c.bin.own_tmp.4242.0123456789abcdef", false},
                          leftover_row{"in_the_root", ".own_tmp.7.fedcba9876543210", false},
                          leftover_row{"held_by_a_running_launcher", "data/.own_tmp.4242.0123456789abcdef", true}),
        ::testing::Values(remote_kind::none, remote_kind::target)),
    [](const auto& info) {
        // Test name: the row's name plus whether a remote database was set.
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) == remote_kind::none ? "_nothing_to_update" : "_in_an_update");
    });

TEST_F(patch_tree, relative_to_root_refuses_what_leads_outside)
{
    write("data/a.bin", "a");
    // A relative path inside the root comes back as it is.
    EXPECT_EQ(morvek::core::relative_to_root("data/a.bin", root()).value(), fs::path("data/a.bin"));
    // An absolute path with a ".." comes back relative to the root and without the "..".
    EXPECT_EQ(morvek::core::relative_to_root(root() / "data/x/../a.bin", root()).value(), fs::path("data/a.bin"));
    // Paths that lead out of the root fail with file_not_found; a root that does not exist fails
    // with directory_not_found.
    EXPECT_EQ(error_of(morvek::core::relative_to_root("../x", root())), error::file_not_found);
    EXPECT_EQ(error_of(morvek::core::relative_to_root("/etc/passwd", root())), error::file_not_found);
    EXPECT_EQ(error_of(morvek::core::relative_to_root("a", root() / "nowhere")), error::directory_not_found);
}

TEST_F(patch_tree, links_out_of_the_root_are_neither_read_nor_written)
{
    QTemporaryDir outside;
    const fs::path outside_root(outside.path().toStdString());
    // A file outside the root, reached through a file link and through a directory link inside
    // data.
    morvek::test::write_file(outside_root / "secret.bin", "secret");
    fs::create_directories(root() / "data");
    fs::create_symlink(outside_root / "secret.bin", root() / "data/secret.bin");
    fs::create_directory_symlink(outside_root, root() / "data/out");

    patch_tree_builder target(4);
    // The target lists one file behind each link and one ordinary file.
    target.file("data/out/planted.bin", "evil").file("data/secret.bin", "overwrite!").file("data/ok.bin", "fine");
    auto p = make_patcher();
    (void)p->set_remote_db(remote_of(target));
    // Files the server lists where they cannot be written fail the scan, each by its name.
    EXPECT_EQ(error_of(p->scan_local_files(false, filters, std::nullopt)), error::parse_failed);
    EXPECT_TRUE(p->last_failure() == "Leads outside the launcher folder: data/out/planted.bin"
                || p->last_failure() == "Leads outside the launcher folder: data/secret.bin")
        << p->last_failure();
    // The failing scan still marks the database dirty and gives neither linked path an entry.
    EXPECT_TRUE(p->local_db()->is_dirty.value_or(false));
    EXPECT_FALSE(p->local_db()->files.contains("data/out/planted.bin"));
    EXPECT_FALSE(p->local_db()->files.contains("data/secret.bin"));
    // Every block is offered and the flush is run anyway; results are ignored, for the check is
    // only that nothing outside changed.
    for (const auto& [id, block] : target.blocks()) {
        (void)p->accept_block(morvek::utils::sha1_digest::from_hex(id),
                              std::vector<std::uint8_t>(block.begin(), block.end()), std::nullopt);
    }
    (void)p->flush(std::nullopt);
    p.reset();
    EXPECT_EQ(morvek::test::read_file(outside_root / "secret.bin"), "secret");
    EXPECT_FALSE(fs::exists(outside_root / "planted.bin"));

    // Files found on disk behind such links are none of the data set's.
    patch_tree_builder inside(4);
    inside.file("data/ok.bin", "fine");
    auto q = make_patcher();
    (void)q->load_local_db();
    (void)q->set_remote_db(remote_of(inside));
    ASSERT_TRUE(q->scan_local_files(false, filters, std::nullopt)) << q->last_failure();
    EXPECT_FALSE(q->local_db()->files.contains("data/out/planted.bin"));
    EXPECT_FALSE(q->local_db()->files.contains("data/secret.bin"));
    // Files behind the links are neither entries nor extra files.
    EXPECT_TRUE(q->extra_files().empty());
    for (const auto& [id, block] : inside.blocks()) {
        (void)q->accept_block(morvek::utils::sha1_digest::from_hex(id),
                              std::vector<std::uint8_t>(block.begin(), block.end()), std::nullopt);
    }
    ASSERT_TRUE(q->flush(std::nullopt));
    q.reset();
    EXPECT_EQ(morvek::test::read_file(outside_root / "secret.bin"), "secret");
    EXPECT_EQ(morvek::test::read_file(root() / "data/ok.bin"), "fine");
    // The file link is still a link, not replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(root() / "data/secret.bin"));
}

// A server chooses the filters and the user's folder holds whatever names it holds: a pattern that
// a backtracking matcher needs 2^40 steps for must not keep the scan (and the process) running.
TEST_F(patch_tree, nested_repetition_in_a_filter_scans_in_bounded_time)
{
    // A nested repetition followed by 40 "a" and a "!" that makes the match fail, the case in
    // which a backtracking matcher tries every split of the run.
    filters = make_filters(json::parse(R"([{"pattern": "^gamedata/qdata/(a+)+$", "type": "m"}])"));
    const std::string trap = "gamedata/qdata/" + std::string(40, 'a') + "!";
    write(trap, "local");
    patch_tree_builder target(4);
    target.file("gamedata/qdata/aaaa", "data");
    auto p = make_patcher();
    (void)p->set_remote_db(remote_of(target));
    // Fails the test if the scan does not end within the shared bound.
    morvek::test::finish_within(morvek::test::must_happen_within, "the scan", [&] {
        const auto result = p->scan_local_files(true, filters, std::nullopt);
        EXPECT_TRUE(result) << result.error().message();
    });
    EXPECT_FALSE(p->local_db()->files.contains(trap)) << "the name does not match the filter";
    // The one file that does match is still wanted: its single block is missing.
    EXPECT_EQ(p->missing_blocks().size(), 1u) << "the managed file is still wanted";
}

TEST_F(patch_tree, thousands_of_files_within_a_small_descriptor_limit)
{
    // 1500 files spread over 20 folders, 100 to 149 bytes each, in blocks of 64.
    patch_tree_builder target(64);
    for (int i = 0; i < 1500; ++i) {
        target.file(morvek::utils::format("data/{:02}/f{:04}.bin", i % 20, i), morvek::test::random_bytes(100 + i % 50, i));
    }
    morvek::test::write_tree(root(), target.files());
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old_limit), 0);
    rlimit low = old_limit;
    // At most 400 descriptors, far fewer than the files.
    low.rlim_cur = std::min<rlim_t>(old_limit.rlim_cur, 400);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    {
        auto p = make_patcher();
        (void)p->set_remote_db(remote_of(target));
        const auto result = p->scan_local_files(true, filters, std::nullopt);
        EXPECT_TRUE(result) << result.error().message();
        EXPECT_EQ(p->local_db()->files.size(), 1500u);
        EXPECT_EQ(p->open_file_count(), 0u);
        // Now every file outdated at once: the flush writes them all.
        patch_tree_builder changed(64, "r2");
        for (auto [path, content] : target.files()) {
            // Flipping bits of the first byte changes every file's first block, so all 1500 become
            // outdated.
            content[0] = static_cast<char>(content[0] ^ 0x5a);
            changed.file(path, content);
        }
        // Made before p is destroyed, but loads only afterwards, so it reads what p left on disk.
        auto q = std::make_unique<patcher>(root(), db_path());
        p.reset();
        ASSERT_TRUE(q->load_local_db());
        ASSERT_TRUE(q->set_remote_db(remote_of(changed)));
        ASSERT_TRUE(q->scan_local_files(false, filters, std::nullopt));
        EXPECT_EQ(q->outdated_files().size(), 1500u);
        const auto blocks = changed.blocks();
        for (const auto& id : q->missing_blocks()) {
            const auto& block = blocks.at(id.to_hex());
            ASSERT_TRUE(q->accept_block(id, std::vector<std::uint8_t>(block.begin(), block.end()), std::nullopt));
        }
        // Blocks still on disk are not among the missing; reuse_local_blocks is called before
        // flush to supply them.
        ASSERT_TRUE(q->reuse_local_blocks(std::nullopt));
        ASSERT_TRUE(q->flush(std::nullopt));
        EXPECT_TRUE(q->outdated_files().empty());
        // The flush writes all 1500 files with no more than 256 open at any time, within the
        // lowered limit.
        EXPECT_LE(q->open_file_count(), 256u);
    }
    // Restores the limit for the tests that follow.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old_limit), 0);
}

// ---- the hashing pool agrees with an independent digest ----

struct hasher_row {
    std::string name;
    // One file per size, in order.
    std::vector<std::size_t> sizes;
    std::uint32_t block_size;
    unsigned threads;
};

class block_hasher_agrees : public ::testing::TestWithParam<hasher_row> {};

TEST_P(block_hasher_agrees, with_qt_digests)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    std::vector<fs::path> paths;
    std::vector<QByteArray> contents;
    for (std::size_t i = 0; i < GetParam().sizes.size(); ++i) {
        // Random bytes seeded by the file's index plus one, so each file's content is repeatable.
        contents.push_back(morvek::test::random_bytes(GetParam().sizes[i], static_cast<std::uint32_t>(i + 1)));
        paths.push_back(root / morvek::utils::format("f{}", i));
        morvek::test::write_file(paths.back(), contents.back());
    }
    // A path that does not exist, last in the list.
    paths.push_back(root / "does-not-exist");
    morvek::core::block_hasher hasher(paths, GetParam().block_size, GetParam().threads);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        // Results are taken by index into the path list.
        const auto hashed = hasher.take(i);
        ASSERT_FALSE(hashed.error);
        EXPECT_EQ(hashed.size, contents[i].size());
        EXPECT_EQ(hashed.checksum.to_hex(), patch_tree_builder::sha1_hex(contents[i]));
        const auto b = static_cast<qsizetype>(GetParam().block_size);
        // Block count rounds up: 4097 bytes in blocks of 4096 give (4097 + 4095) / 4096 = 2, and 0
        // bytes give 0.
        ASSERT_EQ(hashed.blocks.size(), static_cast<std::size_t>((contents[i].size() + b - 1) / b));
        for (std::size_t k = 0; k < hashed.blocks.size(); ++k) {
            // Block k covers bytes k*b to k*b+b; mid cuts the last one short.
            ASSERT_EQ(hashed.blocks[k].to_hex(), patch_tree_builder::sha1_hex(contents[i].mid(static_cast<qsizetype>(k) * b, b)))
                << "file " << i << " block " << k;
        }
        // Hashing the one path without the pool must give the same checksum and blocks.
        const auto alone = morvek::core::block_hasher::hash(paths[i], GetParam().block_size);
        EXPECT_EQ(alone.checksum, hashed.checksum);
        EXPECT_EQ(alone.blocks, hashed.blocks);
    }
    // The missing path's result holds file_not_found rather than an empty digest.
    EXPECT_EQ(hasher.take(contents.size()).error, error::file_not_found);
}

// Sizes around one block, a file of several MiB spread over threads, a block size larger than the
// second file, so it gets a single block, and a single thread.
INSTANTIATE_TEST_SUITE_P(
    rows, block_hasher_agrees,
    ::testing::Values(hasher_row{"small_files_many_threads", {0, 1, 4095, 4096, 4097, 10000}, 4096, 8},
                      hasher_row{"large_file_spread_over_threads", {9 * 1024 * 1024 + 17, 3}, 4096, 4},
                      hasher_row{"odd_block_size", {5 * 1024 * 1024 + 1, 100}, 1000003, 3},
                      hasher_row{"one_thread", {6 * 1024 * 1024, 1}, 65536, 1}),
    [](const auto& info) { return info.param.name; });

// A process held to fewer processors than the machine has (taskset, a container's quota) gets one
// thread for each processor it may run on; more would only take turns on them.
class block_hasher_threads : public ::testing::TestWithParam<int> {
protected:
    // Saves the allowed processor set so that TearDown can restore it.
    void SetUp() override { ASSERT_EQ(::sched_getaffinity(0, sizeof(original_), &original_), 0); }
    void TearDown() override { ASSERT_EQ(::sched_setaffinity(0, sizeof(original_), &original_), 0); }
    cpu_set_t original_{};
};

TEST_P(block_hasher_threads, follow_the_processors_the_process_may_use)
{
    const int wanted = GetParam();
    // A row cannot allow more processors than the process already has.
    if (CPU_COUNT(&original_) < wanted) GTEST_SKIP() << "fewer processors allowed than the row needs";
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    int taken = 0;
    // Keeps the first wanted processors of those already allowed.
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu) {
        if (!CPU_ISSET(cpu, &original_)) continue;
        CPU_SET(cpu, &narrowed);
        ++taken;
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof(narrowed), &narrowed), 0);
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "f";
    morvek::test::write_file(file, morvek::test::random_bytes(4096, 1));
    // No thread count given: the pool picks its own, expected to equal the allowed processors.
    morvek::core::block_hasher hasher({file}, 4096);
    EXPECT_EQ(hasher.thread_count(), static_cast<unsigned>(wanted));
    EXPECT_FALSE(hasher.take(0).error);
}

INSTANTIATE_TEST_SUITE_P(allowed, block_hasher_threads, ::testing::Values(1, 2));

TEST(block_hasher_lifetime, stops_early_when_results_are_not_taken)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    std::vector<fs::path> paths;
    // Twenty files of 1 MiB for four threads.
    for (int i = 0; i < 20; ++i) {
        paths.push_back(root / morvek::utils::format("f{}", i));
        morvek::test::write_file(paths.back(), morvek::test::random_bytes(1024 * 1024, i));
    }
    morvek::core::block_hasher hasher(paths, 4096, 4);
    // Only index 3 is taken; the hasher is destroyed with the other results never taken, and the
    // test must still end.
    EXPECT_EQ(hasher.take(3).size, 1024 * 1024);
}

} // namespace
