// The updater meets a patch database nested without end, downloaded (gzip-encoded, so that little
// comes over the wire) or in its own folder: it is refused at once as unreadable, memory stays
// flat, and a local one is rebuilt by a rescan.

#include "core/src/patch/patchdb_reader.h"

#include "support/memory_watch.h"
#include "support/sanitizer_quarantine.h"
#include "support/updater_harness.h"
#include "support/updater_scenarios_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvek::test::updater_scenarios;

// As much "[" as each database holds in these tests.
constexpr std::int64_t nesting_bytes = std::int64_t{64} << 20;

bool write_brackets(const fs::path& file)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string piece(1 << 20, '[');
    for (std::int64_t written = 0; written < nesting_bytes; written += static_cast<std::int64_t>(piece.size())) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    return static_cast<bool>(out);
}

class updater_deep_nesting : public updater_scenarios {};

TEST_F(updater_deep_nesting, a_downloaded_database_is_refused_with_flat_memory)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    // A new version, so that its database is fetched; what the server sends for it is brackets.
    morvek::test::change_ten_bytes(game_source_);
    publish("r2", launcher_rev_);
    ASSERT_TRUE(write_brackets(fs::path(service_->patch_root()) / "client.qpdb"));
    ASSERT_TRUE(service_->set_patch_switch("/client.qpdb", {{"content_encoding", "gzip"}}));

    const morvek::test::memory_watch memory;
    ASSERT_TRUE(harness.run(info())) << "the update did not end";
    const auto peak = memory.peak_growth();
    std::printf("[ peak memory ] downloaded: %lld MiB for %lld MiB of text\n", static_cast<long long>(peak >> 20),
                static_cast<long long>(nesting_bytes >> 20));

    EXPECT_EQ(harness.failures,
              std::vector<std::string>{"Patch info download error: Patch database nested too deeply"});
    // The body is held while it is read; a reader that followed the nesting held about 85 bytes
    // per byte beside it.
    EXPECT_LT(peak, 4 * nesting_bytes) << "peak growth " << (peak >> 20) << " MiB";
}

TEST_F(updater_deep_nesting, a_local_database_is_refused_and_rebuilt_by_a_rescan)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    const auto local_db = harness.launcher_directory() / "gamedata/quilmar-client.qldb";
    ASSERT_TRUE(write_brackets(local_db));

    const morvek::test::memory_watch memory;
    ASSERT_TRUE(harness.run(info())) << "the update did not end";
    const auto peak = memory.peak_growth();
    std::printf("[ peak memory ] local: %lld MiB for %lld MiB of text\n", static_cast<long long>(peak >> 20),
                static_cast<long long>(nesting_bytes >> 20));

    ASSERT_EQ(harness.ok, std::optional<bool>(false)) << (harness.failures.empty() ? "" : harness.failures[0]);
    EXPECT_EQ(installed_game(harness), source_game());
    // Read a piece at a time, the file is never held whole.
    EXPECT_LT(peak, nesting_bytes / 2) << "peak growth " << (peak >> 20) << " MiB";
    // The rescan wrote a database of the files again.
    QFile rebuilt(QString::fromStdString(local_db.string()));
    ASSERT_TRUE(rebuilt.open(QIODevice::ReadOnly));
    const auto db = morvek::core::read_patchdb_device(rebuilt);
    ASSERT_TRUE(db) << db.error().message;
    EXPECT_EQ((*db)->files.size(), source_game().size());
}

} // namespace
