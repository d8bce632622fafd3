// An installed file that something else changes while the update downloads a block of it: the update
// must not record it as current, and the next start must mend it. The server holds the block until
// the test has changed the file, so the change always lands between the scan and the write.

#include "core/src/update/updater.h"

#include "support/updater_harness.h"
#include "support/updater_scenarios_fixture.h"
#include "support/wait_bounds.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvek::test::updater_scenarios;

class changed_while_downloading : public updater_scenarios {};

TEST_F(changed_while_downloading, fails_naming_the_file_and_the_next_start_mends_it)
{
    morvek::test::updater_harness harness;
    // Only the test's release ends the hold, never a stall limit.
    harness.updater().set_transfer_limits(morvek::test::patient_transfer_limits());
    ASSERT_NO_FATAL_FAILURE(install(harness));
    // One block of a.bin changes; its other blocks stay where the scan finds them.
    const auto block = morvek::test::change_ten_bytes(game_source_);
    publish("r2", launcher_rev_);
    ASSERT_TRUE(service_->set_patch_switch(block, {{"delay_ms", morvek::test::held_past_the_bound_ms}, {"times", 1}}));

    harness.clear();
    harness.updater().check_for_update(info(), {5, 0, 10}, false);
    const auto ended = [&] { return harness.ok.has_value() || !harness.failures.empty(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return morvek::test::requests_by_path(journal()).contains(block) || ended(); },
                                morvek::test::must_happen_within_ms))
        << "the block was never asked for";
    ASSERT_FALSE(ended()) << (harness.failures.empty() ? "the update ended" : harness.failures[0]);
    fs::resize_file(harness.launcher_directory() / "gamedata/data/a.bin", 0);
    ASSERT_TRUE(service_->release_waits());
    ASSERT_TRUE(QTest::qWaitFor(ended, morvek::test::must_happen_within_ms)) << "the update did not end";
    EXPECT_EQ(harness.failures, std::vector<std::string>{"Client update error: Patching: Changed by something else "
                                                         "during the update: gamedata/data/a.bin"});
    EXPECT_FALSE(harness.ok.has_value());

    ASSERT_TRUE(harness.run(info()));
    ASSERT_EQ(harness.ok, std::optional<bool>(false)) << (harness.failures.empty() ? "" : harness.failures[0]);
    EXPECT_EQ(installed_game(harness), source_game());
}

} // namespace
