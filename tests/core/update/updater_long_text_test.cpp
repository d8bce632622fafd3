// The updater meets a downloaded patch database (gzip-encoded, so that little comes over the wire)
// one of whose texts is far longer than its field allows: the update fails at once naming the
// field, before the database is taken, and memory stays within a few times the text.

#include "support/memory_watch.h"
#include "support/sanitizer_quarantine.h"
#include "support/updater_harness.h"
#include "support/updater_scenarios_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using morvek::test::updater_scenarios;

// The long text of each row.
constexpr std::int64_t long_text_bytes = std::int64_t{64} << 20;

struct long_text_row {
    const char* name;
    // Puts the long text into the published database.
    std::function<void(json& db, const std::string& text)> place;
    // How the update's one failure begins.
    std::string failure;
};

void PrintTo(const long_text_row& row, std::ostream* out)
{
    *out << row.name;
}

class updater_long_text : public updater_scenarios, public ::testing::WithParamInterface<long_text_row> {};

TEST_P(updater_long_text, fails_the_update_naming_the_field)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    // A new version, so that its database is fetched.
    morvek::test::change_ten_bytes(game_source_);
    publish("r2", launcher_rev_);
    const auto published = fs::path(service_->patch_root()) / "client.qpdb";
    {
        std::ifstream in(published, std::ios::binary);
        auto db = json::parse(in);
        GetParam().place(db, std::string(static_cast<std::size_t>(long_text_bytes), 'a'));
        std::ofstream(published, std::ios::binary | std::ios::trunc) << db.dump();
    }
    ASSERT_TRUE(service_->set_patch_switch("/client.qpdb", {{"content_encoding", "gzip"}}));

    const morvek::test::memory_watch memory;
    // Decoding and reading the long text is work that a loaded machine stretches, not an event: it
    // is given as long as a hold lasts.
    ASSERT_TRUE(harness.run(info(), {5, 0, 10}, false, morvek::test::held_past_the_bound)) << "the update did not end";
    const auto peak = memory.peak_growth();
    std::printf("[ peak memory ] %s: %lld MiB for a text of %lld MiB\n", GetParam().name,
                static_cast<long long>(peak >> 20), static_cast<long long>(long_text_bytes >> 20));

    ASSERT_EQ(harness.failures.size(), 1u);
    EXPECT_TRUE(harness.failures[0].starts_with(GetParam().failure)) << harness.failures[0];
    EXPECT_LT(harness.failures[0].size(), 1024u) << "the whole text went into the failure";
    EXPECT_NE(installed_game(harness), source_game()) << "the update went on";
    // The downloaded body, held until it is read, and beside it under four bytes per byte for the
    // reading that refuses it; a reader that took the text copied it for the log and the version
    // report on top.
    EXPECT_LT(peak, 5 * long_text_bytes) << "peak growth " << (peak >> 20) << " MiB";
}

INSTANTIATE_TEST_SUITE_P(
    rows, updater_long_text,
    ::testing::Values(
        long_text_row{"version", [](json& db, const std::string& text) { db["patchdb"]["version"] = text; },
                      "Patch info download error: Invalid patch database version: longer than 128 bytes"},
        long_text_row{"block_id",
                      [](json& db, const std::string& text) { db["patchdb"]["files"][0]["blocks"][0] = text; },
                      "Patch info download error: Invalid block checksum: "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
