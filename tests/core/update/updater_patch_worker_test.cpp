// What the patch workers leave of the local database's saves, on every road through an update.

#include "support/patch_tree_builder.h"
#include "support/process_ids.h"
#include "support/updater_harness.h"
#include "support/updater_scenarios_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using morvek::test::updater_harness;

// One road through an update per row: with rescan false the run reads the local database as an
// update does, with rescan true it rebuilds it from the files on disk.
struct road_row {
    const char* name;
    bool rescan;
};

// Lets gtest print the row by its name, so a failing instance names its road instead of dumping
// the struct's bytes.
void PrintTo(const road_row& row, std::ostream* out)
{
    *out << row.name;
}

class save_leftovers : public morvek::test::updater_scenarios, public ::testing::WithParamInterface<road_row> {};

TEST_P(save_leftovers, go_and_nothing_is_written_through_them)
{
    updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    const auto db = harness.launcher_directory() / "gamedata/quilmar-client.qldb";
    // A save of a launcher that has ended, and a link where older saves wrote.
    const auto ended = fs::path(db.string() + ".save_tmp." + std::to_string(morvek::test::id_of_no_process()) + ".3f2a5b6c7d8e9f01");
    morvek::test::write_file(ended, "half a database");
    QTemporaryDir elsewhere;
    const auto target = fs::path(elsewhere.filePath("victim").toStdString());
    morvek::test::write_file(target, "precious");
    const auto link = fs::path(db.string() + ".save_tmp");
    // The link points at a file outside the launcher folder whose content is read back after the
    // run, so any write through the link would show there.
    fs::create_symlink(target, link);

    ASSERT_TRUE(harness.run(info(), {5, 0, 10}, GetParam().rescan));
    ASSERT_EQ(harness.ok, std::optional<bool>(false)) << (harness.failures.empty() ? "" : harness.failures[0]);
    // symlink_status is used so that a link is seen as existing even when its target is gone;
    // plain exists would follow it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ended)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_EQ(morvek::test::read_file(target), QByteArray("precious"));
    // The database itself must not have been turned into a link by whatever replaced it.
    EXPECT_FALSE(fs::is_symlink(db));
    EXPECT_EQ(installed_game(harness), source_game());
}

INSTANTIATE_TEST_SUITE_P(rows, save_leftovers,
                         ::testing::Values(road_row{"update_that_reads_the_database", false},
                                           road_row{"rescan_that_rebuilds_it", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
