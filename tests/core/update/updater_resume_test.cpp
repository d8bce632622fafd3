/*
 * Checks that an update killed part-way resumes by fetching only the blocks that never reached
 * disk. The parent test builds a game source of 600 distinct blocks and a one-file launcher
 * source, publishes both on a local service, and holds back the second half of the block
 * downloads. It then starts this same test binary filtered to the disabled child test, which runs
 * one update in the folder passed through an environment variable. Once half the blocks are served
 * and some are on disk, the parent kills the child, runs the update itself and compares what it
 * fetches with what the killed run never wrote.
 */
#include "core/src/config/context.h"
#include "core/src/update/download_request.h"
#include "core/src/update/updater.h"

#include "support/local_service.h"
#include "support/updater_harness.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// The game database is built with this size, and blocks_on_disk cuts files at the same size, so
// their ids can match.
constexpr std::uint32_t block_size = 4096;
// 250 + 200 + 150 blocks: the last file is 123 bytes short of 150 whole blocks, so its final block
// is partial but still counts.
constexpr std::size_t block_count = 600;
// Carries the launcher folder from the parent to the child process; the child fails at once if it
// is unset or empty.
constexpr const char* child_variable = "QUILMAR_UPDATER_RESUME_CHILD";

// The ids of the blocks that lie, whole and at a block boundary, in the files below folder: what
// a scan of the folder finds and need not download again.
std::set<std::string> blocks_on_disk(const fs::path& folder)
{
    std::set<std::string> out;
    for (const auto& [path, data] : morvek::test::read_tree_bytes(folder, "gamedata/")) {
        // The .qldb files are the local databases, not game data, so they are not cut into blocks.
        if (path.ends_with(".qldb")) continue;
        for (const auto& id : morvek::test::block_ids_of(data, block_size)) out.insert(id);
    }
    return out;
}

// Both processes must ask for the same versions, r1 and l1, that the parent publishes, or the
// resumed run would not find the child's work.
morvek::core::clientupdate_shortdata resume_info()
{
    return morvek::test::make_update_info("r1", "l1");
}

} // namespace

// Runs one update in the folder named by the variable, for the parent test to kill. Disabled, so
// that it only runs when asked for by name.
TEST(updater_resume_child, DISABLED_run_update)
{
    const QString launcher_directory = qEnvironmentVariable(child_variable);
    ASSERT_FALSE(launcher_directory.isEmpty());
    morvek::core::configuration_locations locations;
    locations.launcher_directory = launcher_directory.toStdString();
    // The settings file lies outside the launcher folder, so it adds nothing to the trees compared
    // at the end.
    locations.user_settings_file = (launcher_directory + "/../child-user.ini").toStdString();
    auto context = morvek::core::context::create(locations);
    morvek::core::updater updater(context);
    updater.set_launcher_executable(locations.launcher_directory / "Quilmar-Launcher");
    bool done = false;
    // Either ending signal ends the wait; normally neither comes, because blocks past the first
    // half are held and the parent kills the process.
    QObject::connect(&updater, &morvek::core::updater::update_ok, [&](bool) { done = true; });
    QObject::connect(&updater, &morvek::core::updater::update_failed, [&](const std::string&) { done = true; });
    updater.check_for_update(resume_info(), {5, 0, 10}, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, morvek::test::must_happen_within_ms));
}

TEST(updater_resume, an_update_killed_midway_resumes_with_what_was_never_written)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // Set here and passed to the child below, so both processes use the same runtime folder.
    qputenv("XDG_RUNTIME_DIR", work.filePath("runtime").toUtf8());
    fs::create_directories(work.filePath("runtime").toStdString());
    morvek::test::local_service service(work.filePath("service"));
    ASSERT_TRUE(service.start()) << service.last_error();
    service.set_env();

    // 600 distinct blocks in three files, and a launcher data set of one file.
    const fs::path game_source = work.filePath("game").toStdString();
    const fs::path launcher_source = work.filePath("launcher").toStdString();
    const std::size_t sizes[] = {250 * block_size, 200 * block_size, 150 * block_size - 123};
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(morvek::test::write_bytes(game_source / "gamedata/data" / ("file" + std::to_string(i) + ".bin"),
                                              morvek::test::pseudo_random_bytes(sizes[i], 100 + i)));
    }
    ASSERT_TRUE(morvek::test::write_bytes(launcher_source / "plugins/lib.so", morvek::test::pseudo_random_bytes(900, 7)));
    ASSERT_TRUE(service.build_patchdb(QString::fromStdString(game_source.string()), "client", block_size, "r1")
                    .value("ok", false));
    ASSERT_TRUE(service.build_patchdb(QString::fromStdString(launcher_source.string()), "launcher", 1024, "l1")
                    .value("ok", false));
    // The set must hold 600 ids: the pseudo-random files share no block, which the set comparisons
    // below rely on.
    std::set<std::string> all_blocks;
    for (const auto& [path, data] : morvek::test::read_tree_bytes(game_source)) {
        for (const auto& id : morvek::test::block_ids_of(data, block_size)) all_blocks.insert(id);
    }
    ASSERT_EQ(all_blocks.size(), block_count);

    morvek::test::updater_harness harness;
    const fs::path target = harness.launcher_directory();

    // Half of the blocks come; the rest are held back, so that the kill lands in the middle
    // however fast the child runs.
    ASSERT_TRUE(service.set_patch_switch("block", {{"skip", block_count / 2}, {"hang", true}, {"hang_ms", morvek::test::held_past_the_bound_ms}}));
    QProcess child;
    auto environment = service.process_environment();
    environment.insert(child_variable, QString::fromStdString(target.string()));
    environment.insert("XDG_RUNTIME_DIR", work.filePath("runtime"));
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(work.filePath("child-stderr.log"));
    // The child is this binary itself, run with a filter that selects only the disabled child
    // test.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=updater_resume_child.DISABLED_run_update", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(morvek::test::must_happen_within_ms));

    // Half of the blocks served, and some of them on disk.
    const bool midway = QTest::qWaitFor(
        [&] {
            // Both conditions are needed: served requests alone do not mean the child has written
            // any block yet.
            return morvek::test::block_requests(service.journal("patch")) >= static_cast<int>(block_count / 2)
                   && !blocks_on_disk(target).empty();
        },
        morvek::test::must_happen_within_ms);
    // The kill comes before the wait's result is asserted, so a failed wait still leaves no child
    // running.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(morvek::test::must_happen_within_ms));
    // Held responses are released before the next run needs the service.
    ASSERT_TRUE(service.release_waits());
    ASSERT_TRUE(midway) << "the child did not get half-way";
    // CrashExit shows the kill ended the child, not a finished or failed update.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the update ended before the kill";

    const auto written = blocks_on_disk(target);
    std::set<std::string> never_written;
    for (const auto& id : all_blocks) {
        // Stored as resource paths so they compare directly with the request paths in the journal.
        if (!written.contains(id)) never_written.insert(morvek::core::block_resource(id));
    }
    // At least one block was written, so the resumed run has something to skip.
    ASSERT_LT(never_written.size(), block_count);

    // Switches and journal are cleared so the resumed run is served normally and only its own
    // requests are counted.
    ASSERT_TRUE(service.clear_switches());
    ASSERT_TRUE(service.clear_journal());
    ASSERT_TRUE(harness.run(resume_info()));
    ASSERT_EQ(harness.ok, std::optional<bool>(false)) << (harness.failures.empty() ? "" : harness.failures[0]);

    std::set<std::string> fetched;
    for (const auto& [path, count] : morvek::test::requests_by_path(service.journal("patch"))) {
        if (!path.starts_with("/blocks/")) continue;
        fetched.insert(path);
        // Each missing block is fetched exactly once.
        EXPECT_EQ(count, 1) << path;
    }
    // Equality means no block already on disk is downloaded again and no missing one is left out.
    EXPECT_EQ(fetched, never_written);
    auto installed = morvek::test::read_tree_bytes(target, "gamedata/");
    // The local databases exist only in the installation, not in the source, so they are dropped
    // before comparing.
    installed.erase("gamedata/quilmar-client.qldb");
    installed.erase("gamedata/quilmar-launcher.qldb");
    EXPECT_EQ(installed, morvek::test::read_tree_bytes(game_source));
    // Clears the environment that set_env put in place at the start, so later tests in this binary
    // do not reach this service.
    morvek::test::local_service::clear_env();
}
