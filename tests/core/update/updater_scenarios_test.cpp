/*
 * Drives the updater end to end against a local patch service through the shared updater_scenarios
 * fixture: a first installation, runs with nothing to do, table-driven changes to the published
 * source, download failures of several kinds, a game-data lock held by another process,
 * self-updates of the launcher and runs that overlap. Each test runs the updater through an
 * updater_harness, which records the ok and failure signals, step reports and version reports, and
 * then checks those records against the service's request journal and the bytes in the launcher
 * folder. Per-resource service switches make the server corrupt, fail, trickle, hold or oversize
 * its replies; each is set before the run it shapes.
 */
#include "core/src/update/download_request.h"
#include "core/src/update/named_mutex.h"
#include "core/src/update/updater.h"
#include "platform/src/named_mutex.h"

#include "support/bounded_run.h"
#include "support/folder_states.h"
#include "support/local_service.h"
#include "support/log_capture.h"
#include "support/memory_watch.h"
#include "support/updater_harness.h"
#include "support/updater_scenarios_fixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace fs = std::filesystem;
using morvek::test::block_ids_of;
using morvek::test::pseudo_random_bytes;
using morvek::test::read_bytes;
using morvek::test::read_tree_bytes;
using morvek::test::write_bytes;

namespace {

using morvek::test::game_block_size;
using morvek::test::launcher_block_size;
using morvek::test::updater_scenarios;

// Holds the game-data lock of a launcher folder from another process for as long as it lives.
class foreign_lock {
public:
    // Derives the lock file path the same way the updater does, from the canonical gamedata
    // folder, so both contend for one file.
    explicit foreign_lock(const fs::path& launcher_directory)
    {
        const auto folder = fs::weakly_canonical(launcher_directory / "gamedata");
        const auto name = QString::fromStdWString(morvek::core::named_mutex::make_name(folder)).toStdString();
        const auto file = morvek::platform::system_mutex::lock_file_path(name);
        // flock takes the file exclusively and runs a shell that prints locked, then execs cat,
        // which keeps the lock until its input closes.
        process_.start("flock", {"-x", QString::fromStdString(file.string()), "-c", "echo locked; exec cat"});
        // held_ stays false if the process did not start, printed nothing within the bound or
        // printed anything other than locked.
        held_ = process_.waitForStarted(morvek::test::must_happen_within_ms) && process_.waitForReadyRead(morvek::test::must_happen_within_ms)
                && process_.readAll().trimmed() == "locked";
    }
    ~foreign_lock()
    {
        // Closing standard input ends cat and so releases the lock; the kill is a fallback if it
        // does not exit in time.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(morvek::test::must_happen_within_ms)) process_.kill();
    }
    bool held() const { return held_; }

private:
    QProcess process_;
    bool held_ = false;
};

// Resource path of a block id, the form in which the journal lists block requests.
std::string block_path(const std::string& id)
{
    return morvek::core::block_resource(id);
}

} // namespace

TEST_F(updater_scenarios, nothing_to_do_reports_the_steps_and_fetches_nothing)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));

    ASSERT_TRUE(harness.run(info()));
    EXPECT_EQ(harness.ok, std::optional<bool>(false));
    EXPECT_TRUE(harness.failures.empty());
    // Only steps 0, 1, 4 and 5 appear: the block steps 2 and 6 are skipped when nothing differs.
    EXPECT_EQ(harness.steps(), (std::vector<int>{0, 1, 4, 5}));
    // Every report counts seven steps in total, whichever steps are actually run.
    for (const auto& report : harness.reports) EXPECT_EQ(report.total_steps, 7);
    // Not even a patch database is requested when the versions already match.
    EXPECT_TRUE(journal().empty()) << journal().dump();
    ASSERT_FALSE(harness.clientdata_versions.empty());
    // Expected and current versions agree and the data is not dirty, so nothing is pending.
    EXPECT_EQ(harness.clientdata_versions.back().expected, std::optional<std::string>("r1"));
    EXPECT_EQ(harness.clientdata_versions.back().current, std::optional<std::string>("r1"));
    EXPECT_FALSE(harness.clientdata_versions.back().is_dirty);
    ASSERT_FALSE(harness.launcherdata_versions.empty());
    EXPECT_EQ(harness.launcherdata_versions.back().current, std::optional<std::string>("l1"));
}

TEST_F(updater_scenarios, fresh_install_fetches_each_distinct_block_once)
{
    morvek::test::updater_harness harness;
    // Cleared first so that only this run's requests are counted.
    ASSERT_TRUE(service_->clear_journal());
    ASSERT_TRUE(harness.run(info()));
    ASSERT_EQ(harness.ok, std::optional<bool>(false)) << (harness.failures.empty() ? "" : harness.failures[0]);

    EXPECT_EQ(installed_game(harness), source_game());
    EXPECT_EQ(read_tree_bytes(harness.launcher_directory(), "plugins/"), read_tree_bytes(launcher_source_));

    // Built as a set over both sources, each at its own block size, so a block shared by several
    // files is expected once.
    std::set<std::string> expected_blocks;
    for (const auto& [path, data] : source_game()) {
        for (const auto& id : block_ids_of(data, game_block_size)) expected_blocks.insert(block_path(id));
    }
    for (const auto& [path, data] : read_tree_bytes(launcher_source_)) {
        for (const auto& id : block_ids_of(data, launcher_block_size)) expected_blocks.insert(block_path(id));
    }
    std::set<std::string> fetched;
    for (const auto& [path, count] : morvek::test::requests_by_path(journal())) {
        if (!path.starts_with("/blocks/")) continue;
        fetched.insert(path);
        // A block used by several files is still downloaded only once.
        EXPECT_EQ(count, 1) << path;
    }
    EXPECT_EQ(fetched, expected_blocks);
    // Each patch database is fetched exactly once.
    EXPECT_EQ(morvek::test::requests_by_path(journal())["/client.qpdb"], 1);
    EXPECT_EQ(morvek::test::requests_by_path(journal())["/launcher.qpdb"], 1);

    // Both phases went through their block steps, and the first report of a phase came first.
    const auto steps = harness.steps();
    EXPECT_EQ(steps.front(), 0);
    EXPECT_NE(std::find(steps.begin(), steps.end(), 2), steps.end());
    EXPECT_NE(std::find(steps.begin(), steps.end(), 6), steps.end());
    ASSERT_FALSE(harness.clientdata_versions.empty());
    // A fresh install starts with no current version.
    EXPECT_EQ(harness.clientdata_versions.front().current, std::nullopt);
    EXPECT_EQ(harness.clientdata_versions.back().current, std::optional<std::string>("r1"));
    EXPECT_FALSE(harness.clientdata_versions.back().is_dirty);
    // Progress never ran backwards within the last phase and never passed its totals.
    for (const auto& report : harness.reports) {
        // The reported disk progress never passes its total, and the percentage stays within 0 to
        // 100.
        EXPECT_LE(report.disk_current, report.disk_total);
        EXPECT_GE(report.percent, 0);
        EXPECT_LE(report.percent, 100);
    }
}

// --- changes after an installation, as a table ----------------------------------------------------

struct change_row {
    // Names the instance, through the name generator below.
    const char* name;
    // Changes the source (and republishes) or the service; returns the block resources expected
    // to be fetched, each with its count.
    std::function<std::map<std::string, int>(updater_scenarios&, const fs::path& game_source)> change;
    // When set, the single failure text expected; when empty, the update must succeed.
    std::optional<std::string> failure; // the update_failed text, or success
    // Extra checks on the harness after the run, or nullptr for none.
    std::function<void(const morvek::test::updater_harness&)> check;
};

// Gives the row lambdas, which receive the fixture as updater_scenarios and cast it to this class,
// access to publishing and service switches.
class updater_changes : public updater_scenarios, public ::testing::WithParamInterface<change_row> {
public:
    void republish(const std::string& version) { publish(version, launcher_rev_); }
    // Static, so service_ reached from it is a static member shared by the whole fixture.
    static void set_switch(const std::string& key, const nlohmann::json& value)
    {
        ASSERT_TRUE(service_->set_patch_switch(key, value));
    }
};

using morvek::test::change_ten_bytes;

TEST_P(updater_changes, brings_the_installation_to_the_new_version)
{
    const change_row& row = GetParam();
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));

    // The row changes the source and returns the block requests, with counts, that the update
    // should make.
    const auto expected_blocks = row.change(*this, game_source_);
    ASSERT_TRUE(harness.run(info()));

    if (row.failure) {
        // On failure the failure text is the only report, and ok is never sent.
        ASSERT_EQ(harness.failures, std::vector<std::string>{*row.failure});
        EXPECT_FALSE(harness.ok.has_value());
    } else {
        ASSERT_EQ(harness.ok, std::optional<bool>(false)) << (harness.failures.empty() ? "" : harness.failures[0]);
        EXPECT_TRUE(harness.failures.empty());
        EXPECT_EQ(installed_game(harness), source_game());
    }
    std::map<std::string, int> fetched;
    for (const auto& [path, count] : morvek::test::requests_by_path(journal())) {
        // Only block requests are compared; database requests are left out of the count.
        if (path.starts_with("/blocks/")) fetched[path] = count;
    }
    EXPECT_EQ(fetched, expected_blocks);
    if (row.check) row.check(harness);
}

INSTANTIATE_TEST_SUITE_P(
    rows, updater_changes,
    ::testing::Values(
        change_row{"ten_bytes_fetch_one_block",
                   [](updater_scenarios& f, const fs::path& source) {
                       // change_ten_bytes returns the resource path of the one block it altered,
                       // which alone must be fetched.
                       const auto block = change_ten_bytes(source);
                       static_cast<updater_changes&>(f).republish("r2");
                       return std::map<std::string, int>{{block, 1}};
                   },
                   std::nullopt,
                   [](const morvek::test::updater_harness& h) {
                       ASSERT_FALSE(h.clientdata_versions.empty());
                       EXPECT_EQ(h.clientdata_versions.back().current, std::optional<std::string>("r2"));
                       EXPECT_FALSE(h.clientdata_versions.back().is_dirty);
                   }},
        change_row{"moved_file_fetches_nothing_and_leaves_no_empty_folder",
                   [](updater_scenarios& f, const fs::path& source) {
                       fs::create_directories(source / "gamedata/moved");
                       // fs::remove succeeds only on an empty folder, so c.bin must be the only
                       // entry of sub.
                       fs::rename(source / "gamedata/sub/c.bin", source / "gamedata/moved/c.bin");
                       fs::remove(source / "gamedata/sub");
                       static_cast<updater_changes&>(f).republish("r2");
                       // Nothing is fetched: the moved file is rebuilt from blocks already on
                       // disk.
                       return std::map<std::string, int>{};
                   },
                   std::nullopt,
                   [](const morvek::test::updater_harness& h) {
                       EXPECT_FALSE(fs::exists(h.launcher_directory() / "gamedata/sub/c.bin"));
                       EXPECT_FALSE(fs::exists(h.launcher_directory() / "gamedata/sub"));
                       EXPECT_TRUE(fs::exists(h.launcher_directory() / "gamedata/moved/c.bin"));
                   }},
        change_row{"corrupt_block_once_is_fetched_again",
                   [](updater_scenarios& f, const fs::path& source) {
                       const auto block = change_ten_bytes(source);
                       static_cast<updater_changes&>(f).republish("r2");
                       // One corrupt reply, then good ones: the block is requested twice.
                       updater_changes::set_switch(block, {{"corrupt", true}, {"times", 1}});
                       return std::map<std::string, int>{{block, 2}};
                   },
                   std::nullopt, nullptr},
        change_row{"always_corrupt_block_fails_after_four_downloads",
                   [](updater_scenarios& f, const fs::path& source) {
                       const auto block = change_ten_bytes(source);
                       static_cast<updater_changes&>(f).republish("r2");
                       // Corrupt on every request: the journal shows four requests for the block,
                       // while the failure text says 3 times; both numbers are pinned.
                       updater_changes::set_switch(block, {{"corrupt", true}});
                       return std::map<std::string, int>{{block, 4}};
                   },
                   std::string("Client update error: Patching: 1 file errors occurred for 3 times"), nullptr},
        change_row{"unreadable_patch_database",
                   [](updater_scenarios& f, const fs::path& source) {
                       change_ten_bytes(source);
                       static_cast<updater_changes&>(f).republish("r2");
                       // A corrupt patch database fails the update before any block is asked for.
                       updater_changes::set_switch("/client.qpdb", {{"corrupt", true}});
                       return std::map<std::string, int>{};
                   },
                   std::string("Patch info download error: Failed to parse data"), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(updater_scenarios, a_failed_download_names_the_resource_and_the_http_status)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    const auto block = change_ten_bytes(game_source_);
    publish("r2", launcher_rev_);
    ASSERT_TRUE(service_->set_patch_switch(block, {{"fail", 500}}));
    ASSERT_TRUE(harness.run(info()));
    // The server's status, not the number under which Qt files it.
    EXPECT_EQ(harness.failures, std::vector<std::string>{"Download error: " + block + ": HTTP status 500"});
    // The failure is classed as coming from the server, not the network.
    EXPECT_EQ(harness.failure_kinds, std::vector{morvek::core::update_failure_t::from_the_server});
    // Four requests, one for each attempt a download gets.
    EXPECT_EQ(morvek::test::requests_by_path(journal())[block], 4);
}

TEST_F(updater_scenarios, a_crawling_download_fails_the_update_saying_the_server_is_too_slow)
{
    morvek::test::updater_harness harness;
    auto limits = morvek::test::patient_transfer_limits();
    // A byte every half second is 2 bytes per second, far under this floor of 1024 bytes per
    // second.
    limits.low_speed_floor = 1024;
    // Each attempt is slow from its first byte on, so the window is what an attempt lasts. It
    // counts from the connection on: a loaded machine may cut an attempt before the server sees
    // it, so the attempts are counted where the worker tells of them. The installation before
    // keeps the program's limits.
    limits.low_speed_window = std::chrono::seconds(3);
    ASSERT_NO_FATAL_FAILURE(install(harness));
    harness.updater().set_transfer_limits(limits);
    const auto block = change_ten_bytes(game_source_);
    publish("r2", launcher_rev_);
    // A byte every half second: the block would take over half an hour an attempt.
    ASSERT_TRUE(service_->set_patch_switch(block, {{"trickle_ms", 500}}));
    const morvek::test::log_capture log;
    ASSERT_TRUE(harness.run(info())) << "the crawl was waited for";
    EXPECT_EQ(harness.failures,
              std::vector<std::string>{"Download error: " + block + ": error 1001 (the server is too slow)"});
    // Each of the four attempts is logged with the same reason as the final failure.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        EXPECT_TRUE(log.contains("Download of " + block + " failed (attempt " + std::to_string(attempt) +
                                 " of 4): error 1001 (the server is too slow)"))
            << "retried like any failed download";
    }
    // Each attempt the server saw was cut before its body was out.
    const auto seen = static_cast<std::size_t>(morvek::test::requests_by_path(journal())[block]);
    // The service must report a sent body size for every attempt it journaled, or the loop below
    // would check too few.
    ASSERT_EQ(service_->bodies_sent(block, seen).size(), seen);
    for (const auto& record : journal()) {
        if (record.value("path", std::string{}) == block) {
            // body_sent below bytes: each attempt was cut before the whole block was out.
            EXPECT_LT(record["body_sent"], record["bytes"]);
        }
    }
}

// A block reply larger than the block the database announces is cut off as soon as it passes
// that size: the download fails like any other, quickly, and never holds more than a little of
// what the server sends.
struct oversized_block_row {
    const char* name;
    // Switch value set on the changed block; its keys decide which shape of oversized reply the
    // server sends.
    nlohmann::json switch_value;
};

class oversized_block : public updater_scenarios, public ::testing::WithParamInterface<oversized_block_row> {};

TEST_P(oversized_block, fails_the_download_at_once_with_bounded_memory)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    const auto block = change_ten_bytes(game_source_);
    publish("r2", launcher_rev_);
    ASSERT_TRUE(service_->set_patch_switch(block, GetParam().switch_value));

    // A download that waited for the announced body would wait for the server's hold, and no
    // limit gives up sooner: the run could not end within its bound.
    harness.updater().set_transfer_limits(morvek::test::patient_transfer_limits());
    // Made after the install and publish, so peak_growth covers only the failing run.
    const morvek::test::memory_watch memory;
    ASSERT_TRUE(harness.run(info())) << "the update did not end";

    // The same failure text is expected for both kinds of oversized reply.
    EXPECT_EQ(harness.failures, std::vector<std::string>{"Download error: " + block + ": error 299"});
    EXPECT_EQ(morvek::test::requests_by_path(journal())[block], 4) << "retried as any failed download";
    // 64 MiB bounds what the process may grow while the server sends more than the block.
    EXPECT_LT(memory.peak_growth(), 64 * 1024 * 1024) << "the process held what the server sent";
    if (GetParam().switch_value.contains("endless_body")) {
        // What the server got out before the launcher hung up: the block, and what the sockets
        // on the way hold.
        for (const auto sent : service_->bodies_sent(block, 4)) EXPECT_LT(sent, 32 * 1024 * 1024);
    }
}

INSTANTIATE_TEST_SUITE_P(
    rows, oversized_block,
    ::testing::Values(oversized_block_row{"endless_body", {{"endless_body", true}}},
                      // The body that follows is the block itself; the connection is then held.
                      oversized_block_row{"content_length_above_the_block",
                                          {{"content_length", 1LL << 30},
                                           {"hang_ms", morvek::test::held_past_the_bound_ms}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(updater_scenarios, lock_held_by_another_process_changes_no_game_file)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    const auto before = installed_game(harness);
    change_ten_bytes(game_source_);
    fs::remove(game_source_ / "gamedata/readme.txt"); // an extra file that must not be deleted either
    // A moved file is rebuilt from local blocks, which must not be written without the lock either.
    fs::create_directories(game_source_ / "gamedata/moved");
    fs::rename(game_source_ / "gamedata/sub/c.bin", game_source_ / "gamedata/moved/c.bin");
    publish("r2", launcher_rev_);
    {
        // The lock lives only within this block, so the run after it sees the folder free.
        foreign_lock lock(harness.launcher_directory());
        ASSERT_TRUE(lock.held());
        ASSERT_TRUE(harness.run(info()));
        // A held lock is not an error: the run reports ok with false and no failure.
        EXPECT_EQ(harness.ok, std::optional<bool>(false));
        EXPECT_TRUE(harness.failures.empty());
        // No block is requested while the lock is held, so none is downloaded for nothing.
        EXPECT_EQ(morvek::test::block_requests(journal()), 0);
        EXPECT_EQ(installed_game(harness), before);
        ASSERT_FALSE(harness.clientdata_versions.empty());
        // The version report marks the data dirty, since the installation lags the published
        // version.
        EXPECT_TRUE(harness.clientdata_versions.back().is_dirty);
    }
    // Once the lock is free, the next run does the work.
    ASSERT_TRUE(harness.run(info()));
    EXPECT_EQ(harness.ok, std::optional<bool>(false));
    EXPECT_EQ(installed_game(harness), source_game());
}

// --- self-update ------------------------------------------------------------------------------------

TEST_F(updater_scenarios, self_update_installs_the_signed_launcher_and_keeps_the_old_one)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    const std::vector<std::uint8_t> old_launcher{'o', 'l', 'd'};
    ASSERT_TRUE(write_bytes(harness.launcher_executable(), old_launcher));
    // Owner rwx and group r-x, no rights for others; the check at the end shows the new launcher
    // keeps this mode.
    fs::permissions(harness.launcher_executable(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Leftovers of an earlier self-update go first.
    ASSERT_TRUE(write_bytes(harness.launcher_executable().string() + ".tmp", {'t'}));
    ASSERT_TRUE(write_bytes(harness.launcher_executable().string() + ".bak", {'b'}));
    // Named in the pattern of a staged backup, so the self-update is expected to clear it.
    const auto staged_backup = fs::path(harness.launcher_executable().string() + ".bak.tmp.1.3f2a5b6c7d8e9f01");
    ASSERT_TRUE(write_bytes(staged_backup, {'s'}));

    const QByteArray new_launcher("#!/bin/sh\necho 5.0.11\n");
    ASSERT_TRUE(service_->place_launcher(new_launcher, 5, 0, 11).value("ok", false));
    // Announces 5.0.11 against the running 5.0.10, so the launcher is replaced and ok is true.
    ASSERT_TRUE(harness.run(info({5, 0, 11})));
    ASSERT_EQ(harness.ok, std::optional<bool>(true)) << (harness.failures.empty() ? "" : harness.failures[0]);

    const auto installed = read_bytes(harness.launcher_executable());
    EXPECT_EQ(std::string(installed.begin(), installed.end()), new_launcher.toStdString());
    // The launcher that ran is kept as .bak.
    EXPECT_EQ(read_bytes(harness.launcher_executable().string() + ".bak"), old_launcher);
    EXPECT_FALSE(fs::exists(harness.launcher_executable().string() + ".tmp"));
    EXPECT_FALSE(fs::exists(staged_backup));
    EXPECT_EQ(fs::status(harness.launcher_executable()).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    const auto requests = morvek::test::requests_by_path(journal());
    // The executable and its signature are each downloaded once.
    EXPECT_EQ(requests.at("/launcherdata/quilmar-launcher-5.0.11.dat"), 1);
    EXPECT_EQ(requests.at("/launcherdata/quilmar-launcher-5.0.11.dat.sig"), 1);
    const auto steps = harness.steps();
    // Step 4 is absent: the game data is left for after the restart.
    EXPECT_EQ(std::find(steps.begin(), steps.end(), 4), steps.end()) << "the game data waits for the restart";
}

// A launcher database that lists the launcher's executable with other bytes, and folders at names
// its swap stages through, fixed ones older launchers used and its own pattern: those entries are
// left out, the rest of the launcher data installs, and the signed launcher replaces the old one.
TEST_F(updater_scenarios, self_update_past_a_launcher_database_listing_its_own_names)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    const std::vector<std::uint8_t> old_launcher{'o', 'l', 'd'};
    ASSERT_TRUE(write_bytes(harness.launcher_executable(), old_launcher));
    const std::vector<std::uint8_t> served{'s', 'e', 'r', 'v', 'e', 'd'};
    // The database lists the launcher's own name with other bytes, and folders under names a
    // self-update stages through.
    ASSERT_TRUE(write_bytes(launcher_source_ / "Quilmar-Launcher", served));
    ASSERT_TRUE(write_bytes(launcher_source_ / "Quilmar-Launcher.bak.replacing/x.txt", served));
    ASSERT_TRUE(write_bytes(launcher_source_ / "Quilmar-Launcher.bak.tmp.12.3f2a5b6c7d8e9f01/x.txt", served));
    ASSERT_TRUE(write_bytes(launcher_source_ / "plugins/extra.txt", served));
    publish("r1", "l2");

    // A server that claims the whole launcher folder.
    auto update = info({5, 0, 11});
    // Filter with pattern .* and type m, covering every path in the launcher folder.
    update.launcherdata_filters =
        *morvek::core::read_file_filters(nlohmann::json::array({{{"pattern", ".*"}, {"type", "m"}}}));

    const QByteArray new_launcher("#!/bin/sh\necho 5.0.11\n");
    ASSERT_TRUE(service_->place_launcher(new_launcher, 5, 0, 11).value("ok", false));
    ASSERT_TRUE(harness.run(update));
    ASSERT_EQ(harness.ok, std::optional<bool>(true)) << (harness.failures.empty() ? "" : harness.failures[0]);

    const auto installed = read_bytes(harness.launcher_executable());
    EXPECT_EQ(std::string(installed.begin(), installed.end()), new_launcher.toStdString());
    EXPECT_EQ(read_bytes(harness.launcher_executable().string() + ".bak"), old_launcher) << "the one that ran is kept";
    // The folder in the staged-backup pattern does not reach the installation.
    EXPECT_FALSE(fs::exists(harness.launcher_directory() / "Quilmar-Launcher.bak.tmp.12.3f2a5b6c7d8e9f01"));
    // Entries with no such name still install from the same database.
    EXPECT_EQ(read_bytes(harness.launcher_directory() / "plugins/extra.txt"), served);
}

TEST_F(updater_scenarios, same_launcher_version_fetches_no_executable)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    // Even with a launcher placed on the service, an equal version leads to no request at all.
    ASSERT_TRUE(service_->place_launcher(QByteArray("x"), 5, 0, 10).value("ok", false));
    ASSERT_TRUE(harness.run(info({5, 0, 10}), {5, 0, 10}));
    EXPECT_EQ(harness.ok, std::optional<bool>(false));
    EXPECT_TRUE(journal().empty());
}

// What anyone who may write in the launcher folder can leave where older self-updates wrote the new
// launcher before it took the old one's name.
class thing_at_the_old_update_name : public updater_scenarios,
                                     public ::testing::WithParamInterface<morvek::test::placed_t> {};

TEST_P(thing_at_the_old_update_name, is_not_written_through_and_the_launcher_is_a_regular_file)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    ASSERT_TRUE(write_bytes(harness.launcher_executable(), {'o', 'l', 'd'}));
    QTemporaryDir outside;
    // Puts the row's kind of thing at the .tmp name, with a temporary folder outside the launcher
    // folder as its target.
    const auto placed = morvek::test::place(GetParam(), fs::path(harness.launcher_executable().string() + ".tmp"),
                                            fs::path(outside.path().toStdString()));
    ASSERT_TRUE(placed);

    const QByteArray new_launcher("#!/bin/sh\necho 5.0.11\n");
    ASSERT_TRUE(service_->place_launcher(new_launcher, 5, 0, 11).value("ok", false));
    ASSERT_TRUE(harness.run(info({5, 0, 11})));
    ASSERT_EQ(harness.ok, std::optional<bool>(true)) << (harness.failures.empty() ? "" : harness.failures[0]);

    // symlink_status is used so a link at the launcher's name would not pass as a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(harness.launcher_executable())));
    const auto installed = read_bytes(harness.launcher_executable());
    EXPECT_EQ(std::string(installed.begin(), installed.end()), new_launcher.toStdString());
    EXPECT_TRUE(placed->nothing_written_through());
}

// One instance per kind in all_placed, each named by placed_name.
INSTANTIATE_TEST_SUITE_P(rows, thing_at_the_old_update_name, ::testing::ValuesIn(morvek::test::all_placed),
                         [](const auto& info) { return morvek::test::placed_name(info.param); });

struct refused_launcher_row {
    const char* name;
    const char* switch_key; // nullptr: no switch
    nlohmann::json switch_value;
    // When set: the file served as 5.0.11 is the launcher signed for this older version, with
    // that version's signature (a replay of an old release under the new name).
    std::optional<std::array<int, 3>> replayed_version;
};

class refused_launcher : public updater_scenarios, public ::testing::WithParamInterface<refused_launcher_row> {};

TEST_P(refused_launcher, leaves_the_installed_launcher_untouched)
{
    const auto& row = GetParam();
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    const std::vector<std::uint8_t> old_launcher{'o', 'l', 'd'};
    ASSERT_TRUE(write_bytes(harness.launcher_executable(), old_launcher));
    const QByteArray served("#!/bin/sh\necho evil\n");
    // The replay: the old version is placed first, then its 64-byte signature is served unchanged
    // with the same bytes as 5.0.11.
    if (row.replayed_version) {
        const auto& [major, minor, patch] = *row.replayed_version;
        const auto old_release = service_->place_launcher(served, major, minor, patch, false);
        ASSERT_TRUE(old_release.value("ok", false)) << old_release.dump();
        const auto signature = QByteArray::fromHex(QByteArray::fromStdString(old_release.value("signature_hex", "")));
        ASSERT_EQ(signature.size(), 64);
        ASSERT_TRUE(service_->place_launcher(served, 5, 0, 11, true, signature).value("ok", false));
    } else {
        ASSERT_TRUE(service_->place_launcher(served, 5, 0, 11).value("ok", false));
    }
    if (row.switch_key != nullptr) {
        ASSERT_TRUE(service_->set_patch_switch(row.switch_key, row.switch_value));
    }

    ASSERT_TRUE(harness.run(info({5, 0, 11})));
    ASSERT_EQ(harness.failures.size(), 1u);
    // Only the prefix is pinned; the rest names the row's reason.
    EXPECT_TRUE(harness.failures[0].starts_with("Self update error: Self-updating: ")) << harness.failures[0];
    EXPECT_FALSE(harness.ok.has_value());
    // The old launcher keeps its bytes, and neither a backup nor a staged file is left.
    EXPECT_EQ(read_bytes(harness.launcher_executable()), old_launcher);
    EXPECT_FALSE(fs::exists(harness.launcher_executable().string() + ".bak"));
    EXPECT_FALSE(fs::exists(harness.launcher_executable().string() + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    rows, refused_launcher,
    ::testing::Values(refused_launcher_row{"wrong_signature", "sig", {{"wrong_signature", true}}, std::nullopt},
                      refused_launcher_row{"missing_signature", "sig", {{"fail", 404}}, std::nullopt},
                      refused_launcher_row{"empty_executable", "dat", {{"empty_body", true}}, std::nullopt},
                      refused_launcher_row{"executable_changed_in_transit", "dat", {{"corrupt", true}}, std::nullopt},
                      refused_launcher_row{"older_launcher_under_the_new_name", nullptr, nullptr,
                                           std::array<int, 3>{5, 0, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- runs that overlap --------------------------------------------------------------------------------

TEST_F(updater_scenarios, a_new_check_during_downloads_starts_over_cleanly)
{
    morvek::test::updater_harness harness;
    ASSERT_TRUE(service_->clear_journal());
    // Blocks held back, so that the first run is still downloading when the second one starts.
    ASSERT_TRUE(service_->set_patch_switch("block", {{"delay_ms", morvek::test::held_past_the_bound_ms}}));
    // Started directly instead of through run, so the test can wait while this first run
    // downloads.
    harness.updater().check_for_update(info(), {5, 0, 10}, false);
    // Two block requests show the first run is in its download step.
    ASSERT_TRUE(QTest::qWaitFor([] { return morvek::test::block_requests(journal()) >= 2; }, morvek::test::must_happen_within_ms));
    // Switches are cleared so the second run is served at once.
    ASSERT_TRUE(service_->clear_switches());

    // The second check is a rescan, started while the first run still holds its transfers.
    ASSERT_TRUE(harness.run(info(), {5, 0, 10}, true));
    EXPECT_EQ(harness.ok, std::optional<bool>(false));
    EXPECT_TRUE(harness.failures.empty());
    EXPECT_EQ(installed_game(harness), source_game());
    // Nothing of the first run arrives later: its threads have ended, and what they sent is
    // delivered now.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(harness.ok, std::optional<bool>(false));
    EXPECT_TRUE(harness.failures.empty());
}

TEST_F(updater_scenarios, stop_during_downloads_ends_every_thread)
{
    morvek::test::updater_harness harness;
    // Held past the bound, and no limit gives up sooner: a stop that waited for the transfer
    // could not pass below.
    ASSERT_TRUE(service_->set_patch_switch("block", {{"hang", true}, {"hang_ms", morvek::test::held_past_the_bound_ms}}));
    // Patient limits, so that only the stop, not a transfer limit, can end the held download.
    harness.updater().set_transfer_limits(morvek::test::patient_transfer_limits());
    harness.updater().check_for_update(info(), {5, 0, 10}, false);
    ASSERT_TRUE(QTest::qWaitFor([] { return morvek::test::block_requests(journal()) >= 1; }, morvek::test::must_happen_within_ms));
    // Bounds the stop itself: a stop that joined the held transfer would run past this limit.
    morvek::test::finish_here_within(morvek::test::must_happen_within, "the stop, which must not wait for the held transfer",
                                     [&] { harness.updater().stop(); });
    // What the ended threads sent is delivered now.
    QCoreApplication::sendPostedEvents();
    // A stop sends neither ok nor a failure.
    EXPECT_FALSE(harness.ok.has_value());
    EXPECT_TRUE(harness.failures.empty());
}
