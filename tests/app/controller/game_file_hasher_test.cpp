// The game files hashed off the window's thread: each record comes back on the window's thread,
// a file asked for waits behind no other, asking again drops the hash under way, and the end
// never waits for a hash.

#include "app/src/controller/game_file_hasher.h"

#include "core/src/config/game_client.h"
#include "support/bounded_run.h"
#include "support/endless_files.h"
#include "support/wait_bounds.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using morvek::app::game_file_hasher;
using morvek::app::game_file_t;
using morvek::utils::file_hash;

// Builds a temporary game folder that holds only the client executable and an empty qodata folder,
// so every other game file starts out missing; received collects each report in arrival order.
class game_file_hasher_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp skips the test body, so no test runs against paths rooted in
        // a directory that was never made.
        ASSERT_TRUE(dir.isValid());
        // `game` does not exist yet; create_directories makes it and qodata below it in one call,
        // so the write on the next line has a folder to land in.
        fs::create_directories(game / "qodata");
        // Only the executable gets content; the first test expects the other files to report
        // not_read because they are absent.
        write(game / morvek::core::game_client::executable_name(), "client program");
    }

    static void write(const fs::path& file, const std::string& content)
    {
        // The unnamed stream is closed at the end of the statement, so the bytes are on disk
        // before any hasher opens the file; binary mode keeps them exact for the SHA-1
        // comparisons.
        std::ofstream(file, std::ios::binary) << content;
    }

    fs::path path_of(std::string_view relative) const { return game / std::string(relative); }

    // Keeps every record that comes, in order, and whether it came on the window's thread.
    void watch(game_file_hasher& hasher)
    {
        // The lambda has no context object, so Qt runs it in whichever thread emits
        // report_file_hash; the thread check below therefore proves the hasher emits on the main
        // thread rather than from its worker.
        QObject::connect(&hasher, &game_file_hasher::report_file_hash, [this](game_file_t file, const file_hash& record) {
            // A vector rather than a map, so a file reported twice stays visible and the arrival
            // order can be checked.
            received.emplace_back(file, record);
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        });
    }

    // Counting per file separates a file hashed twice (asked for twice) from one hashed once.
    std::size_t received_of(game_file_t file) const
    {
        return static_cast<std::size_t>(std::count_if(received.begin(), received.end(),
                                                      [file](const auto& r) { return r.first == file; }));
    }

    static bool wait_for(const std::function<bool()>& condition)
    {
        // qWaitFor runs the event loop while it polls, which is what lets queued reports from the
        // worker arrive; on timeout it returns false, so a hang becomes a failed assertion.
        return QTest::qWaitFor(condition, morvek::test::must_happen_within_ms);
    }

    // Declared before `game` because members initialize in declaration order and `game` reads this
    // directory's path.
    QTemporaryDir dir;
    fs::path game{dir.filePath("gamedata").toStdString()};
    std::vector<std::pair<game_file_t, file_hash>> received;
};

TEST_F(game_file_hasher_test, each_record_comes_back_on_the_window_thread)
{
    game_file_hasher hasher(game);
    watch(hasher);
    hasher.hash(morvek::app::game_files);
    bool all_hashed = false;
    hasher.when_hashed(morvek::app::game_files, [&] { all_hashed = true; });
    ASSERT_TRUE(wait_for([&] { return all_hashed; }));

    // One record for each of the four files checked below, the missing ones included; the map
    // built next would hide duplicates, so the count is pinned first.
    ASSERT_EQ(received.size(), 4u);
    std::map<game_file_t, file_hash> records(received.begin(), received.end());
    const auto& client = records[game_file_t::executable];
    EXPECT_EQ(client.state, file_hash::hashed);
    EXPECT_EQ(client.path, game / morvek::core::game_client::executable_name());
    // The digest holds the raw SHA-1 bytes of exactly what SetUp wrote.
    EXPECT_EQ(client.digest, QCryptographicHash::hash("client program", QCryptographicHash::Sha1));
    // These three files were never written, so they come back as not_read records rather than
    // being left out.
    for (const auto missing : {game_file_t::orid, game_file_t::custom, game_file_t::skin}) {
        EXPECT_EQ(records[missing].state, file_hash::not_read);
    }
}

TEST_F(game_file_hasher_test, a_file_asked_for_waits_behind_no_other)
{
    const auto endless = morvek::test::make_endless_sparse_file(path_of(morvek::core::game_client::skin_pack));
    // Platforms that cannot make the endless sparse file skip the test instead of failing it.
    if (!endless) GTEST_SKIP() << endless.error();
    write(path_of(morvek::core::game_client::custom_pack), "custom pack");
    game_file_hasher hasher(game);
    watch(hasher);
    // Skin is asked for first; if requests were hashed one after another in that order, the two
    // files after it would never get a turn.
    hasher.hash(std::array{game_file_t::skin, game_file_t::executable, game_file_t::custom});

    bool skin_hashed = false;
    bool token_files_hashed = false;
    hasher.when_hashed(std::array{game_file_t::skin}, [&] { skin_hashed = true; });
    hasher.when_hashed(morvek::app::token_files, [&] { token_files_hashed = true; });
    ASSERT_TRUE(wait_for([&] { return token_files_hashed; })) << "the files waited behind the endless one";
    // Skin is still unreported, so the endless file really is still being read while the other
    // files finished.
    EXPECT_FALSE(skin_hashed);
    EXPECT_EQ(received_of(game_file_t::skin), 0u);
    // Nothing waits for a file that was never asked for.
    bool unasked = false;
    hasher.when_hashed(std::array{game_file_t::orid}, [&] { unasked = true; });
    // The action ran before when_hashed returned, without waiting on the event loop.
    EXPECT_TRUE(unasked);
}

TEST_F(game_file_hasher_test, asking_again_drops_the_hash_under_way)
{
    const auto custom = path_of(morvek::core::game_client::custom_pack);
    const auto endless = morvek::test::make_endless_sparse_file(custom);
    if (!endless) GTEST_SKIP() << endless.error();
    // file_reads watches reads of the custom pack; an empty error means the watch is in place.
    const morvek::test::file_reads reads(custom);
    ASSERT_EQ(reads.error(), "");
    game_file_hasher hasher(game);
    watch(hasher);
    hasher.hash(std::array{game_file_t::custom});
    // Waiting for a first read ensures the second request really arrives while a hash is under
    // way.
    ASSERT_TRUE(reads.wait_for_one(morvek::test::must_happen_within)) << "the first hash never read the file";

    // The hash under way keeps the endless file open; the new one finds the file that replaced it.
    const auto replacement = game / "custom.new";
    write(replacement, "custom pack, second");
    // Writing to a sibling and renaming it over the pack swaps the name in one step, so the second
    // hash never sees a half-written file.
    fs::rename(replacement, custom);
    // A second request for the same file is what must cancel the first hash.
    hasher.hash(std::array{game_file_t::custom});
    bool hashed = false;
    hasher.when_hashed(std::array{game_file_t::custom}, [&] { hashed = true; });
    ASSERT_TRUE(wait_for([&] { return hashed; })) << "the endless hash was not dropped";

    // Exactly one record, and its digest is the second content's, so the cancelled hash emitted
    // nothing.
    ASSERT_EQ(received.size(), 1u) << "a dropped hash must not come";
    EXPECT_EQ(received[0].second.digest, QCryptographicHash::hash("custom pack, second", QCryptographicHash::Sha1));
}

TEST_F(game_file_hasher_test, files_in_turn_come_one_after_another_and_each_is_waited_for)
{
    write(path_of(morvek::core::game_client::custom_pack), "custom pack");
    game_file_hasher hasher(game);
    watch(hasher);
    // hash_in_turn queues the files to be hashed one at a time in game_files order.
    hasher.hash_in_turn(morvek::app::game_files);
    bool skin_still_waited = true;
    hasher.when_hashed(std::array{game_file_t::skin}, [&] { skin_still_waited = false; });
    bool all_hashed = false;
    hasher.when_hashed(morvek::app::game_files, [&] { all_hashed = true; });
    // Checked before the event loop has run, so skin is still queued; had a queued file counted as
    // not asked for, the action would already have run, as it does for a file never asked for.
    EXPECT_TRUE(skin_still_waited) << "a file still waiting for its turn must count as waited for";
    ASSERT_TRUE(wait_for([&] { return all_hashed; }));

    ASSERT_EQ(received.size(), 4u);
    // Records arrive in exactly the order of game_files.
    for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i].first, morvek::app::game_files[i]);
}

TEST_F(game_file_hasher_test, a_file_asked_for_leaves_the_turn_and_waits_behind_no_other)
{
    const auto endless = morvek::test::make_endless_sparse_file(path_of(morvek::core::game_client::orid_library));
    if (!endless) GTEST_SKIP() << endless.error();
    write(path_of(morvek::core::game_client::custom_pack), "custom pack");
    game_file_hasher hasher(game);
    watch(hasher);
    hasher.hash_in_turn(morvek::app::game_files);
    // The executable's record shows the turn has moved past it onto the endless orid library.
    ASSERT_TRUE(wait_for([&] { return received_of(game_file_t::executable) == 1; }));

    // The turn is at the endless file now; the token's files are asked for at once.
    hasher.hash(morvek::app::token_files);
    bool token_files_hashed = false;
    hasher.when_hashed(morvek::app::token_files, [&] { token_files_hashed = true; });
    ASSERT_TRUE(wait_for([&] { return token_files_hashed; })) << "the files asked for waited behind the turn";
    // The executable reports twice: once from the turn and once from the direct request.
    EXPECT_EQ(received_of(game_file_t::executable), 2u);
    EXPECT_EQ(received_of(game_file_t::custom), 1u);
    EXPECT_EQ(received_of(game_file_t::orid), 0u);
    // Skin comes after orid in the turn; the turn, stuck on orid, must not skip ahead.
    EXPECT_EQ(received_of(game_file_t::skin), 0u) << "the turn went past the file it was at";
}

TEST_F(game_file_hasher_test, its_end_waits_for_no_hash)
{
    const auto endless = morvek::test::make_endless_sparse_file(path_of(morvek::core::game_client::orid_library));
    if (!endless) GTEST_SKIP() << endless.error();
    // Held in a unique_ptr so the test can destroy it on purpose while a hash is still running.
    auto hasher = std::make_unique<game_file_hasher>(game);
    watch(*hasher);
    hasher->hash(std::array{game_file_t::orid, game_file_t::executable});
    // The executable's record shows the hasher is working while the endless orid hash keeps going.
    ASSERT_TRUE(wait_for([&] { return received_of(game_file_t::executable) == 1; }));

    bool ran = false;
    hasher->when_hashed(std::array{game_file_t::orid}, [&] { ran = true; });
    // Destruction must finish within the bound; a destructor that waited for the endless hash
    // would hang here.
    morvek::test::finish_here_within(morvek::test::must_happen_within, "the hasher's end, during an endless hash",
                                     [&] { hasher.reset(); });
    // Flushes any report or action that destruction might have queued; both must have been
    // discarded.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran) << "an action waiting at the end is dropped, never run";
    EXPECT_EQ(received_of(game_file_t::orid), 0u);
}

} // namespace
