#include "core/src/patch/patchdb.h"
#include "core/src/patch/patcher.h"
#include "support/folder_states.h"
#include "support/patch_tree_builder.h"
#include "support/log_capture.h"
#include "support/patch_tree_fixture.h"
#include "support/wait_bounds.h"
#include "utils/src/text.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using morvek::core::patcher;
using morvek::test::patch_tree_builder;
using morvek::test::random_bytes;
using morvek::test::read_file;
using morvek::test::read_tree;
using morvek::test::remote_of;
using morvek::utils::error;
using morvek::utils::sha1_digest;

std::vector<std::uint8_t> bytes_of(const QByteArray& data)
{
    return {data.begin(), data.end()};
}

class patcher_flush : public morvek::test::patch_tree {
protected:
    // A patcher that has loaded whatever local database there is, taken the target as its remote
    // database and scanned, as a patch worker leaves it before asking for blocks.
    std::unique_ptr<patcher> start(const patch_tree_builder& target)
    {
        auto p = make_patcher();
        (void)p->load_local_db();
        (void)p->set_remote_db(remote_of(target));
        const auto scanned = p->scan_local_files(false, filters, std::nullopt);
        EXPECT_TRUE(scanned) << scanned.error().message();
        return p;
    }

    static void deliver(patcher& p, const patch_tree_builder& target, const std::vector<sha1_digest>& ids)
    {
        const auto blocks = target.blocks();
        for (const auto& id : ids) {
            const auto taken = p.accept_block(id, bytes_of(blocks.at(id.to_hex())), std::nullopt);
            ASSERT_TRUE(taken) << taken.error().message();
        }
    }

    // Brings the tree to the target as the worker does: reuse, download, flush.
    static void finish(patcher& p, const patch_tree_builder& target)
    {
        ASSERT_TRUE(p.reuse_local_blocks(std::nullopt));
        deliver(p, target, p.missing_blocks());
        ASSERT_TRUE(p.flush(std::nullopt)) << p.last_failure();
    }

    std::map<std::string, QByteArray> managed_tree() const { return read_tree(root(), {"gamedata/"}); }
};

TEST_F(patcher_flush, the_256th_buffered_block_writes)
{
    patch_tree_builder target(16);
    target.file("data/big.bin", random_bytes(300 * 16, 11));
    auto p = start(target);
    const auto missing = p->missing_blocks();
    ASSERT_EQ(missing.size(), 300u);

    deliver(*p, target, {missing.begin(), missing.begin() + 255});
    EXPECT_EQ(p->buffered_count(), 255u);
    EXPECT_FALSE(fs::exists(root() / "data/big.bin"));
    EXPECT_EQ(p->missing_sizes().pending_bytes, 255 * 16);

    deliver(*p, target, {missing[255]});
    EXPECT_EQ(p->buffered_count(), 0u);
    EXPECT_EQ(p->missing_sizes().pending_bytes, 0);
    EXPECT_EQ(p->missing_sizes().missing_bytes, 44 * 16);
    ASSERT_TRUE(fs::exists(root() / "data/big.bin"));
    // Cut to its final size at the first write, each block at its place.
    const auto partial = read_file(root() / "data/big.bin");
    ASSERT_EQ(partial.size(), 300 * 16);
    const auto ids = target.block_ids("data/big.bin");
    const auto& content = target.files().at("data/big.bin");
    std::set<std::string> delivered;
    for (std::size_t i = 0; i < 256; ++i) delivered.insert(missing[i].to_hex());
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (delivered.contains(ids[k])) {
            EXPECT_EQ(partial.mid(k * 16, 16), content.mid(k * 16, 16)) << k;
        }
    }
    EXPECT_EQ(p->outdated_files().size(), 1u);

    deliver(*p, target, {missing.begin() + 256, missing.end()});
    ASSERT_TRUE(p->flush(std::nullopt));
    EXPECT_EQ(read_file(root() / "data/big.bin"), content);
    EXPECT_TRUE(p->outdated_files().empty());
    EXPECT_EQ(p->local_db()->files.at("data/big.bin").state, std::optional<std::uint32_t>(0));
}

TEST_F(patcher_flush, a_shared_block_is_written_to_both_files_and_counted_once)
{
    install(morvek::test::standard_target());
    auto target = morvek::test::standard_target();
    target.file("data/a.bin", "aaaaQQQQcc").file("data/sub/c.bin", "xxxxQQQQ");
    auto p = start(target);
    const auto q = sha1_digest::from_hex(patch_tree_builder::sha1_hex("QQQQ"));
    ASSERT_EQ(p->missing_blocks(), std::vector<sha1_digest>{q});

    std::vector<std::tuple<std::uint32_t, std::int64_t, std::int64_t>> progress;
    const patcher::patch_callback callback = [&](const std::uint32_t& outdated, const std::int64_t& missing,
                                                 const std::int64_t& pending) {
        progress.emplace_back(outdated, missing, pending);
    };
    ASSERT_TRUE(p->accept_block(q, bytes_of("QQQQ"), callback));
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress.back(), std::make_tuple(2u, std::int64_t{0}, std::int64_t{4}));
    ASSERT_TRUE(p->flush(callback));
    EXPECT_EQ(progress.back(), std::make_tuple(0u, std::int64_t{0}, std::int64_t{0}));
    EXPECT_EQ(managed_tree(), target.files());
    EXPECT_EQ(p->local_db_version().is_dirty, false);
}

TEST_F(patcher_flush, reused_local_block_leaves_its_current_source_untouched)
{
    auto installed = morvek::test::standard_target();
    installed.file("data/d.bin", "QQQQzzzz");
    install(installed);
    const auto d_time = mtime("data/d.bin");

    auto target = installed;
    target.file("data/a.bin", "aaaaQQQQcc").file("data/sub/c.bin", "xxxxQQQQ");
    auto p = start(target);
    EXPECT_TRUE(p->missing_blocks().empty());
    EXPECT_EQ(p->reusable_blocks(),
              morvek::core::patcher::block_id_set{morvek::utils::sha1_digest::from_hex(patch_tree_builder::sha1_hex("QQQQ"))});

    ASSERT_TRUE(p->reuse_local_blocks(std::nullopt));
    EXPECT_EQ(p->missing_sizes().pending_bytes, 4);
    EXPECT_TRUE(p->missing_blocks().empty());
    ASSERT_TRUE(p->flush(std::nullopt));
    EXPECT_EQ(managed_tree(), target.files());
    EXPECT_EQ(mtime("data/d.bin"), d_time);
    EXPECT_EQ(p->local_db()->files.at("data/d.bin").state, std::optional<std::uint32_t>(0));
}

TEST_F(patcher_flush, a_reusable_block_no_local_file_supplies_is_downloaded)
{
    auto installed = morvek::test::standard_target();
    installed.file("data/d.bin", "QQQQzzzz");
    install(installed);
    auto target = installed;
    target.file("data/a.bin", "aaaaQQQQcc");
    auto p = start(target);
    ASSERT_EQ(p->reusable_blocks().size(), 1u);
    // The source changes between the scan and the reuse.
    write("data/d.bin", "RRRRzzzz");

    ASSERT_TRUE(p->reuse_local_blocks(std::nullopt));
    const auto q = sha1_digest::from_hex(patch_tree_builder::sha1_hex("QQQQ"));
    EXPECT_EQ(p->missing_blocks(), std::vector<sha1_digest>{q});
    EXPECT_EQ(p->missing_sizes().missing_bytes, 4);
    EXPECT_TRUE(p->reusable_blocks().empty());
    ASSERT_TRUE(p->accept_block(q, bytes_of("QQQQ"), std::nullopt));
    ASSERT_TRUE(p->flush(std::nullopt));
    EXPECT_EQ(read_file(root() / "data/a.bin"), "aaaaQQQQcc");
}

TEST_F(patcher_flush, extra_files_go_only_once_nothing_is_outdated)
{
    install(morvek::test::standard_target());
    write("data/old/deep/x.bin", "old");
    fs::create_directories(root() / "other/empty");
    auto target = morvek::test::standard_target();
    target.file("data/a.bin", "aaaabbbbZZ");
    auto p = start(target);
    EXPECT_EQ(p->extra_files().size(), 1u);
    EXPECT_EQ(p->outdated_files().size(), 1u);

    ASSERT_TRUE(p->flush(std::nullopt));
    EXPECT_TRUE(fs::exists(root() / "data/old/deep/x.bin"));
    EXPECT_EQ(saved_db()->is_dirty, std::optional<bool>(true));

    finish(*p, target);
    EXPECT_FALSE(fs::exists(root() / "data/old"));
    // "data" itself is no path the filters manage, and the walk never leaves the root.
    EXPECT_TRUE(fs::exists(root() / "data"));
    EXPECT_TRUE(fs::exists(root() / "other/empty"));
    EXPECT_FALSE(p->local_db()->files.contains("data/old/deep/x.bin"));
    EXPECT_EQ(managed_tree(), target.files());
    EXPECT_EQ(saved_db()->is_dirty, std::optional<bool>(false));
}

TEST_F(patcher_flush, targets_that_need_no_block_are_created_or_cut)
{
    auto installed = morvek::test::standard_target();
    installed.file("data/prefix.bin", "aaaabbbbccccdd").file("data/zero.bin", "xyz");
    install(installed);
    auto target = installed;
    target.file("data/prefix.bin", "aaaabbbb").file("data/zero.bin", "").file("data/new/empty.bin", "");
    auto p = start(target);
    EXPECT_TRUE(p->missing_blocks().empty());
    EXPECT_EQ(p->outdated_files().size(), 3u);

    ASSERT_TRUE(p->reuse_local_blocks(std::nullopt));
    ASSERT_TRUE(p->flush(std::nullopt));
    EXPECT_TRUE(p->outdated_files().empty());
    EXPECT_EQ(managed_tree(), target.files());
    EXPECT_EQ(saved_db()->is_dirty, std::optional<bool>(false));
    p.reset();

    // The next start finds nothing to do.
    auto again = make_patcher();
    ASSERT_TRUE(again->load_local_db());
    EXPECT_TRUE(again->scan_local_files(false, filters, std::nullopt));
    ASSERT_TRUE(again->set_remote_db(remote_of(target)));
    ASSERT_TRUE(again->scan_local_files(false, filters, std::nullopt));
    EXPECT_TRUE(again->outdated_files().empty());
}

TEST_F(patcher_flush, an_outdated_file_longer_than_its_target_is_cut_at_its_first_write)
{
    auto installed = morvek::test::standard_target();
    installed.file("data/long.bin", "aaaabbbbccccdddd");
    install(installed);
    auto target = installed;
    target.file("data/long.bin", "aaaaXX");
    auto p = start(target);
    finish(*p, target);
    EXPECT_EQ(read_file(root() / "data/long.bin"), "aaaaXX");
    EXPECT_EQ(p->local_db()->files.at("data/long.bin").size, 6);
}

// Large blocks fill the buffer's bytes long before its count: what is held waiting for a write
// stays within the budget whatever the block size.
TEST_F(patcher_flush, buffered_bytes_stay_within_the_budget_whatever_the_block_size)
{
    constexpr std::uint32_t block = 16u << 20;
    constexpr int count = 6;
    const auto block_of = [](int i) { return std::vector<std::uint8_t>(block, static_cast<std::uint8_t>('a' + i)); };
    auto remote = std::make_shared<morvek::core::patchdb>();
    remote->version = "r1";
    remote->block_size = block;
    morvek::core::patchdb::file_entry entry;
    entry.size = std::int64_t{count} * block;
    sha1_digest whole;
    for (int i = 0; i < count; ++i) {
        const auto data = block_of(i);
        whole.add_data(data.data(), data.size());
        entry.blocks.push_back(sha1_digest::of(data));
    }
    whole.finalize();
    entry.checksum = whole;
    remote->files.emplace("data/big.bin", entry);

    auto p = make_patcher();
    (void)p->set_remote_db(remote);
    ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt));
    ASSERT_EQ(p->missing_blocks().size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(p->accept_block(entry.blocks[static_cast<std::size_t>(i)], block_of(i), std::nullopt));
        EXPECT_LT(p->buffered_count() * block, static_cast<std::size_t>(patcher::flush_buffer_bytes)) << i;
    }
    // Four blocks made the budget and were written; the two after them wait.
    EXPECT_EQ(p->buffered_count(), 2u);
    const auto written = read_file(root() / "data/big.bin");
    ASSERT_EQ(written.size(), std::int64_t{count} * block);
    EXPECT_EQ(written.at(3 * block), 'd');
    ASSERT_TRUE(p->flush(std::nullopt));
    EXPECT_TRUE(p->outdated_files().empty());
}

TEST_F(patcher_flush, block_with_wrong_data_changes_nothing)
{
    patch_tree_builder target(4);
    target.file("data/a.bin", "abcdefgh");
    auto p = start(target);
    const auto before = p->missing_sizes();
    const auto result = p->accept_block(p->missing_blocks().front(), bytes_of("wxyz"), std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), error::data_mismatch);
    EXPECT_EQ(p->buffered_count(), 0u);
    EXPECT_EQ(p->missing_sizes().missing_bytes, before.missing_bytes);
    EXPECT_EQ(p->missing_blocks().size(), 2u);
}

TEST_F(patcher_flush, destroying_writes_buffered_blocks_and_saves)
{
    patch_tree_builder target(4);
    target.file("data/a.bin", "abcdefgh").file("cfg/x.ini", "k=v");
    {
        auto p = start(target);
        deliver(*p, target, p->missing_blocks());
        EXPECT_EQ(p->buffered_count(), 3u);
    }
    EXPECT_EQ(managed_tree(), target.files());
    EXPECT_EQ(saved_db()->is_dirty, std::optional<bool>(false));
}

TEST_F(patcher_flush, final_flush_switched_off_writes_nothing_but_saves)
{
    patch_tree_builder target(4);
    target.file("data/a.bin", "abcdefgh");
    {
        auto p = start(target);
        deliver(*p, target, p->missing_blocks());
        p->set_final_flush(false);
    }
    EXPECT_FALSE(fs::exists(root() / "data/a.bin"));
    EXPECT_EQ(saved_db()->is_dirty, std::optional<bool>(true));
}

TEST_F(patcher_flush, interrupted_update_resumes_with_a_new_patcher)
{
    patch_tree_builder old_version(64, "r1");
    for (int i = 0; i < 6; ++i) {
        old_version.file(morvek::utils::format("data/f{}.bin", i), random_bytes(64 * 10 + i * 7, 100 + i));
    }
    install(old_version);
    patch_tree_builder target(64, "r2");
    for (const auto& [path, content] : old_version.files()) {
        // Half of each file changes, the rest stays, and one file moves elsewhere.
        auto changed = content;
        changed.replace(64 * 5, 64 * 5, random_bytes(64 * 5, 7 + changed.size()));
        target.file(path == "data/f5.bin" ? "data/moved/f5.bin" : path, changed);
    }
    target.file("data/f0.bin", target.files().at("data/f0.bin") + random_bytes(1000, 3));

    std::size_t first_missing = 0;
    {
        auto p = start(target);
        ASSERT_TRUE(p->reuse_local_blocks(std::nullopt));
        const auto missing = p->missing_blocks();
        first_missing = missing.size();
        ASSERT_GT(first_missing, 10u);
        deliver(*p, target, {missing.begin(), missing.begin() + static_cast<std::ptrdiff_t>(missing.size() / 2)});
        ASSERT_TRUE(p->flush(std::nullopt));
        deliver(*p, target, {missing.begin() + static_cast<std::ptrdiff_t>(missing.size() / 2), missing.begin() + static_cast<std::ptrdiff_t>(missing.size() / 2 + 2)});
    }
    // The database left behind is readable and says the work is not done.
    const auto saved = saved_db();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->is_dirty, std::optional<bool>(true));

    auto p = make_patcher();
    ASSERT_TRUE(p->load_local_db());
    EXPECT_TRUE(p->local_db_version().is_dirty);
    ASSERT_TRUE(p->set_remote_db(remote_of(target)));
    ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt));
    ASSERT_TRUE(p->reuse_local_blocks(std::nullopt));
    const auto still_missing = p->missing_blocks().size();
    EXPECT_LE(still_missing, first_missing - first_missing / 2 - 2);
    finish(*p, target);
    EXPECT_EQ(managed_tree(), target.files());
    EXPECT_EQ(saved_db()->is_dirty, std::optional<bool>(false));
    EXPECT_EQ(saved_db()->version, "r2");
    for (const auto& [path, content] : target.files()) {
        EXPECT_EQ(saved_db()->files.at(morvek::utils::path_from_string(path)).checksum.to_hex(),
                  patch_tree_builder::sha1_hex(content));
    }
}

// A file renamed, its old content three times on disk: every block can be taken from three places,
// and the last block taken sets off a flush that completes the new file. Deleting the extra files
// there would drop the local index the reuse is reading; when the last of them cannot be opened,
// the failed flush sent the reuse on to the next place of a dropped index (the sanitizer build
// shows the read), and the block was downloaded after all.
TEST_F(patcher_flush, a_flush_inside_the_reuse_leaves_the_extra_files_to_the_next_flush)
{
    const auto content = random_bytes(patcher::flush_block_count * 4, 23);
    patch_tree_builder before(4);
    before.file("data/old1.bin", content).file("data/old2.bin", content).file("data/old3.bin", content);
    install(before);
    patch_tree_builder target(4);
    target.file("data/new.bin", content);
    auto p = start(target);
    ASSERT_EQ(p->reusable_blocks().size(), patcher::flush_block_count);
    ASSERT_EQ(p->extra_files().size(), 3u);
    std::string last;
    for (const auto& path : p->extra_files()) last = path;
    fs::remove(root() / last);
    fs::create_directory(root() / last);

    ASSERT_TRUE(p->reuse_local_blocks(std::nullopt));
    EXPECT_TRUE(p->missing_blocks().empty()) << "every block is on disk";
    EXPECT_EQ(read_file(root() / "data/new.bin"), content);
    EXPECT_TRUE(p->outdated_files().empty());
    EXPECT_EQ(p->extra_files().size(), 3u) << "nothing is deleted while blocks are taken from local files";

    fs::remove(root() / last);
    write(last, "extra");
    ASSERT_TRUE(p->flush(std::nullopt));
    for (const auto* old : {"data/old1.bin", "data/old2.bin", "data/old3.bin"}) EXPECT_FALSE(fs::exists(root() / old)) << old;
    EXPECT_EQ(read_file(root() / "data/new.bin"), content);
}

TEST_F(patcher_flush, launcher_state_is_never_an_extra_file)
{
    filters = morvek::test::make_filters(json::parse(R"([{"pattern": ".*", "type": "m"}])"));
    const std::vector<std::string> kept = {"gamedata/quilmar-launcher.qldb", "gamedata/Logs/quilmar-launcher_1.log",
                                           "Quilmar-Launcher", "Quilmar-Launcher.tmp", "Quilmar-Launcher.bak"};
    for (const auto& path : kept) write(path, "state");
    write("data/extra.bin", "extra");
    patch_tree_builder target(4);
    target.file("data/a.bin", "abcdefgh");
    auto p = start(target);
    EXPECT_EQ(p->extra_files(), morvek::core::patcher::path_set{"data/extra.bin"});
    finish(*p, target);
    p.reset();
    for (const auto& path : kept) EXPECT_EQ(read_file(root() / path), "state") << path;
    EXPECT_TRUE(fs::exists(root() / "gamedata/quilmar-client.qldb"));
    EXPECT_FALSE(fs::exists(root() / "data/extra.bin"));
    const auto saved = saved_db();
    for (const auto& [path, entry] : saved->files) EXPECT_FALSE(path.starts_with("gamedata")) << path;
}

std::string path_row_name(const ::testing::TestParamInfo<const char*>& info)
{
    std::string name;
    for (const char c : std::string(info.param)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// A patch server that lists a path at or below one of the launcher's own names, or one its writes
// stage, would put a folder or a file where the launcher keeps its state (a folder at the ini's
// lock held every later start, one at a staging name failed every self-update, the executable
// cannot be written while it runs). Every name the launcher writes, stages or keeps, spelt out.
class listed_own_file : public patcher_flush, public ::testing::WithParamInterface<const char*> {};

TEST_P(listed_own_file, is_refused_and_named)
{
    filters = morvek::test::make_filters(json::parse(R"([{"pattern": ".*", "type": "m"}])"));
    patch_tree_builder target(4);
    target.file("data/a.bin", "abcdefgh").file(GetParam(), "served");
    morvek::test::log_capture log;
    auto p = start(target);
    finish(*p, target);
    p.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(root() / GetParam())));
    EXPECT_EQ(read_file(root() / "data/a.bin"), "abcdefgh");
    EXPECT_TRUE(log.contains(GetParam())) << "the refused path is not named";
}

INSTANTIATE_TEST_SUITE_P(rows, listed_own_file,
                         ::testing::Values("Quilmar-Launcher", "Quilmar-Launcher/x.qzp", "Quilmar-Launcher.tmp",
                                           "Quilmar-Launcher.tmp.12.3f2a5b6c7d8e9f01",
                                           "Quilmar-Launcher.bak", "Quilmar-Launcher.bak/x.qzp",
                                           "Quilmar-Launcher.bak.tmp.12.3f2a5b6c7d8e9f01/x.qzp",
                                           "gamedata/quilmar-launcher.qldb",
                                           "gamedata/quilmar-client.qldb.save_tmp.12.3f2a5b6c7d8e9f01",
                                           "gamedata/quilmar-launcher.qldb.save_tmp/x.qzp",
                                           "gamedata/Logs/quilmar-launcher_1.log",
                                           "gamedata/qodata/quilmarconfig.ini/x.qzp",
                                           "gamedata/qodata/quilmarconfig.ini.save_tmp.12.3f2a5b6c7d8e9f01",
                                           "gamedata/qodata/quilmarconfig.ini.lock/x.qzp",
                                           "gamedata/qlnc.dat/x.qzp", "gamedata/qlnc.dat.save_tmp",
                                           "gamedata/SaveData/OptionInfo.lua",
                                           "gamedata/SaveData/OptionInfo.lua.save_tmp.12.3f2a5b6c7d8e9f01",
                                           "gamedata/AI/_use_user_ai.dat/x.qzp",
                                           "gamedata/AI/_use_user_ai.dat.save_tmp.12.3f2a5b6c7d8e9f01",
                                           "gamedata/AI/quilmar/Config.lua",
                                           "gamedata/AI/quilmar/SelectedMod.lua.save_tmp.12.3f2a5b6c7d8e9f01/x.qzp",
                                           "data/a.bin.own_tmp.12.3f2a5b6c7d8e9f01",
                                           "data/sub/c.bin.own_tmp.12.3f2a5b6c7d8e9f01/x.qzp",
                                           "data/.own_tmp.12.3f2a5b6c7d8e9f01",
                                           "data/sub/.own_tmp.12.3f2a5b6c7d8e9f01/x.qzp"),
                         path_row_name);

// Names that only begin like the launcher's are the game's, or the player's: the patcher manages
// them as the filters say.
class listed_game_file : public patcher_flush, public ::testing::WithParamInterface<const char*> {};

TEST_P(listed_game_file, is_installed)
{
    filters = morvek::test::make_filters(json::parse(R"([{"pattern": ".*", "type": "m"}])"));
    patch_tree_builder target(4);
    target.file("data/a.bin", "abcdefgh").file(GetParam(), "served");
    auto p = start(target);
    finish(*p, target);
    p.reset();
    EXPECT_EQ(read_file(root() / GetParam()), "served");
}

INSTANTIATE_TEST_SUITE_P(rows, listed_game_file,
                         ::testing::Values("Quilmar-Launcher-005000010/plugins/x.so", "Quilmar-Launcher.readme",
                                           "readme.bak", "notes.tmp",
                                           "gamedata/SaveData/OptionInfo.lua.save_tmp.2024.backup-before-patch",
                                           "gamedata/quilmar-client.qldb.save_tmp.99.notes.txt", "data/x.bin.own_tmp",
                                           "data/x.bin.own_tmp.12.notes", "data/.own_tmp.12.3F2A5B6C7D8E9F01"),
                         path_row_name);

TEST_F(patcher_flush, a_file_that_cannot_be_written_fails_the_flush_and_keeps_the_buffer)
{
    patch_tree_builder target(4);
    target.file("data/a.bin", "abcdefgh");
    auto p = start(target);
    // A folder where the file should be.
    fs::create_directories(root() / "data/a.bin");
    deliver(*p, target, p->missing_blocks());
    const auto result = p->flush(std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), error::win32_object_failed);
    EXPECT_EQ(p->buffered_count(), 2u);
    fs::remove(root() / "data/a.bin");
    ASSERT_TRUE(p->flush(std::nullopt));
    EXPECT_EQ(read_file(root() / "data/a.bin"), "abcdefgh");
}

// The time stamp an update records is the one the file has once written, whichever step changed
// it last: the next start then takes the file as recorded without reading it. The files had an old
// time stamp, which no record may keep.
TEST_F(patcher_flush, each_written_file_is_recorded_with_its_time_stamp)
{
    auto installed = morvek::test::standard_target();
    installed.file("data/prefix.bin", "aaaabbbbccccdd")
        .file("data/emptied.bin", "xyz")
        .file("data/longer.bin", "aaaabbbbccccdddd")
        .file("data/rewritten.bin", "aaaabbbbcccc");
    install(installed);
    const auto old_time = QDateTime::fromMSecsSinceEpoch(1500000000123LL, Qt::UTC);
    for (const auto& [path, content] : installed.files()) set_mtime(path, old_time);
    auto target = installed;
    target.file("data/prefix.bin", "aaaabbbb")
        .file("data/emptied.bin", "")
        .file("data/longer.bin", "aaaaXX")
        .file("data/rewritten.bin", "aaaaZZZZcccc")
        .file("data/new/empty.bin", "")
        .file("data/new/blocks.bin", "0123456789");
    auto p = start(target);
    finish(*p, target);
    p.reset();
    ASSERT_EQ(managed_tree(), target.files());
    const auto saved = saved_db();
    for (const auto* path : {"data/prefix.bin", "data/emptied.bin", "data/longer.bin", "data/rewritten.bin",
                             "data/new/empty.bin", "data/new/blocks.bin"}) {
        const auto& entry = saved->files.at(path);
        ASSERT_TRUE(entry.mtime) << path;
        EXPECT_NE(*entry.mtime, old_time) << path;
        EXPECT_EQ(*entry.mtime, mtime(path)) << path;
    }
}

// Whatever someone places at the name of a file the scan found missing, before the flush writes
// it, is looked at as at any other name: nothing is written through a link or into a FIFO or a
// folder, and what was placed stays.
class placed_after_the_scan
    : public patcher_flush,
      public ::testing::WithParamInterface<std::tuple<morvek::test::placed_t, const char*>> {};

TEST_P(placed_after_the_scan, is_not_written_through)
{
    const auto [kind, content] = GetParam();
    auto installed = morvek::test::standard_target();
    install(installed);
    auto target = installed;
    target.file("data/placed.bin", content);
    auto p = start(target);
    ASSERT_TRUE(p->reuse_local_blocks(std::nullopt));
    QTemporaryDir outside;
    const auto placed = morvek::test::place(kind, root() / "data/placed.bin", outside.path().toStdString());
    ASSERT_TRUE(placed);
    deliver(*p, target, p->missing_blocks());
    const auto flushed = p->flush(std::nullopt);
    p.reset();
    EXPECT_FALSE(flushed);
    EXPECT_TRUE(placed->nothing_written_through());
    const auto status = fs::symlink_status(placed->path);
    switch (kind) {
    case morvek::test::placed_t::dangling_link:
    case morvek::test::placed_t::link_to_a_file: EXPECT_TRUE(fs::is_symlink(status)); break;
    case morvek::test::placed_t::folder: EXPECT_TRUE(fs::is_directory(status)); break;
    case morvek::test::placed_t::fifo: EXPECT_TRUE(fs::is_fifo(status)); break;
    }
}

INSTANTIATE_TEST_SUITE_P(rows, placed_after_the_scan,
                         ::testing::Combine(::testing::ValuesIn(morvek::test::all_placed),
                                            ::testing::Values("", "0123456789")),
                         [](const auto& info) {
                             return morvek::test::placed_name(std::get<0>(info.param))
                                 + (*std::get<1>(info.param) ? "_before_blocks" : "_before_an_empty_file");
                         });

// ---- a file changed by something else while its blocks are on their way ----

// What happens to the file, which the scan found with the blocks of the old content in place.
struct file_change_row {
    const char* name;
    std::function<void(const fs::path& file)> change;
};

void PrintTo(const file_change_row& row, std::ostream* out)
{
    *out << row.name;
}

// When the change comes: between the scan and the first write into the file, or between two
// flushes that write into it (the file stays open in between).
enum class change_moment_t { after_the_scan, between_two_flushes };

void PrintTo(change_moment_t moment, std::ostream* out)
{
    *out << (moment == change_moment_t::after_the_scan ? "after the scan" : "between two flushes");
}

class changed_during_the_update
    : public patcher_flush,
      public ::testing::WithParamInterface<std::tuple<file_change_row, change_moment_t>> {};

// The blocks the scan found in place are not written again: a file changed meanwhile would be
// recorded as current with whatever the change left there. It is not written, the flush fails
// naming it, and the next start hashes it again and mends it.
TEST_P(changed_during_the_update, fails_naming_the_file_and_the_next_start_mends_it)
{
    const auto& [row, moment] = GetParam();
    auto installed = morvek::test::standard_target();
    installed.file("data/long.bin", "aaaabbbbccccdddd");
    install(installed);
    // A time stamp the change cannot share, however coarse the file system's clock.
    set_mtime("data/long.bin", QDateTime::fromMSecsSinceEpoch(1500000000123LL, Qt::UTC));
    auto target = installed;
    target.file("data/long.bin", "XXXXbbbbccccYYYY");
    const auto first = sha1_digest::from_hex(patch_tree_builder::sha1_hex("XXXX"));
    const auto second = sha1_digest::from_hex(patch_tree_builder::sha1_hex("YYYY"));
    const auto file = root() / "data/long.bin";

    auto p = start(target);
    ASSERT_TRUE(p->reuse_local_blocks(std::nullopt));
    ASSERT_EQ(p->missing_blocks().size(), 2u);
    if (moment == change_moment_t::between_two_flushes) {
        deliver(*p, target, {first});
        ASSERT_TRUE(p->flush(std::nullopt)) << p->last_failure();
        ASSERT_EQ(read_file(file), "XXXXbbbbccccdddd");
        deliver(*p, target, {second});
    } else {
        deliver(*p, target, {first, second});
    }
    row.change(file);

    const auto flushed = p->flush(std::nullopt);
    ASSERT_FALSE(flushed) << "a changed file was taken as current";
    EXPECT_EQ(flushed.error(), error::win32_object_failed);
    EXPECT_EQ(p->last_failure(), "Changed by something else during the update: data/long.bin");
    EXPECT_TRUE(p->outdated_files().contains("data/long.bin"));
    EXPECT_FALSE(read_file(file).contains("YYYY")) << "written into the changed file";
    p.reset();
    EXPECT_EQ(saved_db()->is_dirty, std::optional<bool>(true));

    auto next = make_patcher();
    ASSERT_TRUE(next->load_local_db());
    EXPECT_TRUE(next->local_db_version().is_dirty);
    ASSERT_TRUE(next->set_remote_db(remote_of(target)));
    ASSERT_TRUE(next->scan_local_files(false, filters, std::nullopt)) << next->last_failure();
    EXPECT_TRUE(next->outdated_files().contains("data/long.bin"));
    finish(*next, target);
    EXPECT_EQ(managed_tree(), target.files());
}

// The system stamps a change with a clock that may move only every few milliseconds; a change made
// within the tick of the file's last one would carry its change time. Once the clock has passed
// that time, any change shows.
void wait_until_a_change_shows(const fs::path& file)
{
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    const auto passed = [&info] {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now.tv_sec > info.st_ctim.tv_sec || (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec);
    };
    const auto deadline = std::chrono::steady_clock::now() + morvek::test::must_happen_within;
    while (!passed() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(passed()) << "the change clock did not move";
}

// Another program flips a byte of a block the scan found in place, then puts the file's size and
// both of its time stamps back to the nanosecond, as its look before the change found them.
void flip_a_byte_and_put_the_times_back(const fs::path& file)
{
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    wait_until_a_change_shows(file);
    const int handle = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(handle, 0);
    char byte = 0;
    EXPECT_EQ(::pread(handle, &byte, 1, 5), 1);
    byte ^= 0x20;
    EXPECT_EQ(::pwrite(handle, &byte, 1, 5), 1);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    EXPECT_EQ(::futimens(handle, times), 0);
    ::close(handle);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_ino, before.st_ino);
}

void replace_keeping_size_and_time(const fs::path& file)
{
    const auto size = fs::file_size(file);
    const auto time = fs::last_write_time(file);
    const auto other = fs::path(file.string() + ".other");
    morvek::test::write_file(other, QByteArray(static_cast<qsizetype>(size), 'z'));
    fs::last_write_time(other, time);
    fs::rename(other, file);
}

INSTANTIATE_TEST_SUITE_P(
    rows, changed_during_the_update,
    ::testing::Combine(
        ::testing::Values(
            file_change_row{"truncated_to_nothing", [](const fs::path& file) { fs::resize_file(file, 0); }},
            file_change_row{"cut_within_its_blocks", [](const fs::path& file) { fs::resize_file(file, 6); }},
            file_change_row{"grown",
                            [](const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::app) << "eeee"; }},
            file_change_row{"rewritten_at_its_size_with_another_time_stamp",
                            [](const fs::path& file) {
                                std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << "zzzzzzzzzzzzzzzz";
                                fs::last_write_time(file, fs::file_time_type(std::chrono::seconds(1400000000)));
                            }},
            file_change_row{"replaced_by_a_file_of_its_size_and_time_stamp", replace_keeping_size_and_time},
            file_change_row{"a_byte_flipped_with_its_size_and_times_put_back", flip_a_byte_and_put_the_times_back},
            file_change_row{"deleted", [](const fs::path& file) { fs::remove(file); }}),
        ::testing::Values(change_moment_t::after_the_scan, change_moment_t::between_two_flushes)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) == change_moment_t::after_the_scan ? "_after_the_scan" : "_between_two_flushes");
    });

// ---- a block whose bytes do not fit a place the database gives it ----

// A database names each file's blocks by their digests; nothing makes it give one digest places of
// one length. The bytes that come for a digest fit some of its places at most.
struct unfit_block_row {
    const char* name;
    // The target, as the database lists it: each file's blocks by their bytes, in order, and the
    // file's size. One block is "xyz", three bytes long, in blocks of four.
    std::map<std::string, std::pair<std::vector<QByteArray>, std::int64_t>> files;
};

void PrintTo(const unfit_block_row& row, std::ostream* out)
{
    *out << row.name;
}

class unfit_block : public patcher_flush, public ::testing::WithParamInterface<unfit_block_row> {};

TEST_P(unfit_block, is_refused_for_the_place_it_does_not_fit)
{
    const auto& row = GetParam();
    auto remote = std::make_shared<morvek::core::patchdb>();
    remote->version = "r1";
    remote->block_size = 4;
    std::map<std::string, QByteArray> blocks;
    for (const auto& [path, listed] : row.files) {
        morvek::core::patchdb::file_entry entry;
        QByteArray content;
        for (const auto& block : listed.first) {
            content += block;
            blocks[patch_tree_builder::sha1_hex(block)] = block;
            entry.blocks.push_back(sha1_digest::from_hex(patch_tree_builder::sha1_hex(block)));
        }
        entry.size = listed.second;
        entry.checksum = sha1_digest::from_hex(patch_tree_builder::sha1_hex(content));
        remote->files.emplace(path, entry);
    }
    auto p = make_patcher();
    (void)p->set_remote_db(remote);
    ASSERT_TRUE(p->scan_local_files(false, filters, std::nullopt)) << p->last_failure();
    for (const auto& id : p->missing_blocks()) {
        ASSERT_TRUE(p->accept_block(id, bytes_of(blocks.at(id.to_hex())), std::nullopt));
    }

    const auto flushed = p->flush(std::nullopt);
    ASSERT_FALSE(flushed) << "the file was written with a block of another length: "
                          << read_file(root() / "data/a.bin").toStdString();
    EXPECT_EQ(flushed.error(), error::win32_object_failed);
    EXPECT_EQ(p->last_failure(), "A block does not fit its place in the patch data: data/a.bin");
    EXPECT_NE(p->local_db()->files.at("data/a.bin").state, std::optional<std::uint32_t>(0));
    EXPECT_TRUE(p->outdated_files().contains("data/a.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    rows, unfit_block,
    ::testing::Values(
        unfit_block_row{"a_middle_block_of_one_file_and_the_short_last_of_another",
                        {{"data/a.bin", {{"aaaa", "xyz", "cccc"}, 12}}, {"data/b.bin", {{"bbbb", "xyz"}, 7}}}},
        unfit_block_row{"shorter_than_the_middle_place_it_alone_fills", {{"data/a.bin", {{"aaaa", "xyz", "cccc"}, 12}}}},
        unfit_block_row{"longer_than_the_last_place", {{"data/a.bin", {{"aaaa", "xyz"}, 6}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a disk that fills while a file is written ----

// The write that runs out of room leaves the file changed by the launcher itself: a flush after it
// fails for the room again, not for a change by something else, and once there is room the update
// completes.
TEST_F(patcher_flush, a_disk_that_fills_during_a_write_is_the_only_failure_named)
{
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs the super-user";
    auto disk = morvek::test::scoped_mount::tmpfs(root(), 1 << 20);
    ASSERT_TRUE(disk.mounted()) << disk.error();
    patch_tree_builder installed(4096);
    installed.file("data/big.bin", random_bytes(16 * 4096, 31));
    install(installed);
    patch_tree_builder target(4096);
    target.file("data/big.bin", random_bytes(128 * 4096, 32));
    morvek::test::log_capture log;
    {
        auto p = start(target);
        ASSERT_TRUE(p->reuse_local_blocks(std::nullopt));
        // Another program takes what room is left once the update has checked it.
        const auto filler = root() / "filler.bin";
        std::ofstream(filler, std::ios::binary)
            << std::string(static_cast<std::size_t>(morvek::test::free_bytes(root())), 'f');
        ASSERT_LT(morvek::test::free_bytes(root()), 64 * 4096);
        deliver(*p, target, p->missing_blocks());

        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto flushed = p->flush(std::nullopt);
            ASSERT_FALSE(flushed) << attempt;
            EXPECT_EQ(flushed.error(), error::win32_object_failed);
            EXPECT_EQ(p->last_failure(), "No space left on device: data/big.bin") << attempt;
        }
        fs::remove(filler);
        ASSERT_TRUE(p->flush(std::nullopt)) << p->last_failure();
        EXPECT_EQ(read_file(root() / "data/big.bin"), target.files().at("data/big.bin"));
    }
    EXPECT_EQ(log.count("changed during the update"), 0u) << "a change by something else named beside the full disk";
    EXPECT_EQ(saved_db()->is_dirty, std::optional<bool>(false));
}

// ---- a file with other names ----

// Where the file that the update rewrites has a second name, if anywhere.
enum class other_name_t { none, outside_the_folder, inside_the_folder };

struct other_name_row {
    const char* name;
    other_name_t other;
    // The new content: blocks written into the file, or the file only cut to a shorter size.
    QByteArray target;
    std::string file = "data/shared.bin";
};

// A name as long as the file system allows (255 bytes on most), or nearly: a name staged beside the
// file must fit the same limit whatever the file's name.
std::string name_of_length(std::size_t bytes)
{
    return "data/" + std::string(bytes - 4, 'L') + ".bin";
}

void PrintTo(const other_name_row& row, std::ostream* out)
{
    *out << row.name;
}

class file_with_other_names : public patcher_flush, public ::testing::WithParamInterface<other_name_row> {};

struct stat status_of(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

// A hard link (a backup made with cp -al, a deduplicating tool) shares the file's bytes: a write in
// place would change what every name holds. The file is made one of its own first, with its
// permission bits; a file of one name is written where it is.
TEST_P(file_with_other_names, is_made_its_own_before_it_is_written)
{
    const auto& row = GetParam();
    const QByteArray old_content = "aaaabbbbcccc";
    auto installed = morvek::test::standard_target();
    installed.file(row.file, old_content);
    if (row.other == other_name_t::inside_the_folder) installed.file("data/kept.bin", old_content);
    install(installed);
    const auto file = root() / row.file;
    const auto bits = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    fs::permissions(file, bits);
    QTemporaryDir outside;
    std::optional<fs::path> other;
    if (row.other == other_name_t::outside_the_folder) other = fs::path(outside.path().toStdString()) / "backup.bin";
    if (row.other == other_name_t::inside_the_folder) {
        other = root() / "data/kept.bin";
        fs::remove(*other);
    }
    if (other) fs::create_hard_link(file, *other);
    const auto inode_before = status_of(file).st_ino;

    auto target = installed;
    target.file(row.file, row.target);
    auto p = start(target);
    ASSERT_TRUE(p->outdated_files().contains(row.file));
    finish(*p, target);
    p.reset();

    EXPECT_EQ(managed_tree(), target.files()) << "the file is not as published, or a copy was left beside it";
    EXPECT_EQ(saved_db()->is_dirty, std::optional<bool>(false));
    EXPECT_EQ(fs::status(file).permissions(), bits);
    if (!other) {
        EXPECT_EQ(status_of(file).st_ino, inode_before) << "a file of one name is written in place";
        return;
    }
    EXPECT_EQ(read_file(*other), old_content) << "the other name changed with the file";
    EXPECT_EQ(status_of(*other).st_ino, inode_before);
    EXPECT_NE(status_of(file).st_ino, inode_before);
    EXPECT_EQ(status_of(file).st_nlink, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    rows, file_with_other_names,
    ::testing::Values(other_name_row{"second_name_outside_the_folder_blocks_written", other_name_t::outside_the_folder,
                                     "aaaaZZZZcccc"},
                      other_name_row{"second_name_outside_the_folder_file_cut", other_name_t::outside_the_folder,
                                     "aaaabbbb"},
                      other_name_row{"second_name_inside_the_folder_blocks_written", other_name_t::inside_the_folder,
                                     "aaaaZZZZcccc"},
                      other_name_row{"second_name_inside_the_folder_file_cut", other_name_t::inside_the_folder,
                                     "aaaabbbb"},
                      other_name_row{"one_name_only_blocks_written", other_name_t::none, "aaaaZZZZcccc"},
                      other_name_row{"one_name_only_file_cut", other_name_t::none, "aaaabbbb"},
                      other_name_row{"name_of_255_bytes_second_name_outside_the_folder", other_name_t::outside_the_folder,
                                     "aaaaZZZZcccc", name_of_length(255)},
                      other_name_row{"name_of_230_bytes_second_name_inside_the_folder", other_name_t::inside_the_folder,
                                     "aaaaZZZZcccc", name_of_length(230)},
                      other_name_row{"name_of_255_bytes_one_name_only", other_name_t::none, "aaaaZZZZcccc",
                                     name_of_length(255)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- names that share one file, each given blocks of its own ----

// Where the names of one file lie (a deduplicating tool linked game files of the same bytes): the
// first is the one an update writes first when it is given its blocks alone.
struct shared_names_row {
    const char* name;
    std::vector<std::string> names;
};

void PrintTo(const shared_names_row& row, std::ostream* out)
{
    *out << row.name;
}

// How the blocks come: in one flush, or the first name's alone in a flush before the others'; and
// whether another program changes the file of the names not yet written in between.
enum class shared_update_t { one_flush, two_flushes, changed_between_flushes };

class names_of_one_file
    : public patcher_flush,
      public ::testing::WithParamInterface<std::tuple<shared_names_row, shared_update_t>> {};

// Making one name a file of its own takes that name off the shared file, which moves its change
// time: a step of the launcher's own, which it remembers under the other names it saw for that
// file, so that one start completes the update. A change by another program is still refused,
// though it puts the times back.
TEST_P(names_of_one_file, are_each_updated_in_one_start_unless_another_program_changes_them)
{
    const auto& [row, how] = GetParam();
    const QByteArray old_content = "aaaabbbbcccc";
    auto installed = morvek::test::standard_target();
    for (const auto& name : row.names) installed.file(name, old_content);
    install(installed);
    for (std::size_t i = 1; i < row.names.size(); ++i) {
        fs::remove(root() / row.names[i]);
        fs::create_hard_link(root() / row.names.front(), root() / row.names[i]);
    }
    ASSERT_EQ(status_of(root() / row.names.front()).st_nlink, row.names.size());
    // Each name is given one block of its own at a place of its own: "AAAA" first, "BBBB" second.
    auto target = installed;
    std::vector<sha1_digest> own_blocks;
    for (std::size_t i = 0; i < row.names.size(); ++i) {
        const QByteArray block(4, static_cast<char>('A' + i));
        target.file(row.names[i], QByteArray(old_content).replace(static_cast<qsizetype>(4 * i), 4, block));
        own_blocks.push_back(sha1_digest::from_hex(patch_tree_builder::sha1_hex(block)));
    }
    morvek::test::log_capture log;
    auto p = start(target);
    ASSERT_EQ(p->outdated_files().size(), row.names.size());
    ASSERT_TRUE(p->reuse_local_blocks(std::nullopt));

    if (how != shared_update_t::one_flush) {
        deliver(*p, target, {own_blocks.front()});
        ASSERT_TRUE(p->flush(std::nullopt)) << p->last_failure();
        ASSERT_EQ(read_file(root() / row.names.front()), target.files().at(row.names.front()));
    }
    if (how == shared_update_t::changed_between_flushes) flip_a_byte_and_put_the_times_back(root() / row.names[1]);
    deliver(*p, target, p->missing_blocks());
    const auto flushed = p->flush(std::nullopt);
    if (how == shared_update_t::changed_between_flushes) {
        ASSERT_FALSE(flushed) << "another program's change was taken for the launcher's own";
        const std::string refused = "Changed by something else during the update: ";
        EXPECT_TRUE(p->last_failure().starts_with(refused)) << p->last_failure();
        EXPECT_TRUE(std::ranges::find(row.names.begin() + 1, row.names.end(),
                                      p->last_failure().substr(std::min(refused.size(), p->last_failure().size())))
                    != row.names.end())
            << p->last_failure();
        for (std::size_t i = 1; i < row.names.size(); ++i) {
            EXPECT_EQ(read_file(root() / row.names[i]), "aaaabBbbcccc") << "written into the changed file";
        }
        return;
    }
    ASSERT_TRUE(flushed) << p->last_failure();
    p.reset();
    for (const auto& name : row.names) EXPECT_EQ(read_file(root() / name), target.files().at(name)) << name;
    EXPECT_EQ(managed_tree(), target.files()) << "a copy was left beside a file";
    EXPECT_EQ(log.count("changed during the update"), 0u) << "the launcher's own step taken for another program's";
    EXPECT_EQ(saved_db()->is_dirty, std::optional<bool>(false));
}

INSTANTIATE_TEST_SUITE_P(
    rows, names_of_one_file,
    ::testing::Combine(
        ::testing::Values(shared_names_row{"two_names", {"data/one.bin", "data/two.bin"}},
                          shared_names_row{"three_names", {"data/one.bin", "data/two.bin", "data/three.bin"}},
                          shared_names_row{"names_in_two_folders", {"data/one.bin", "data/sub/two.bin"}}),
        ::testing::Values(shared_update_t::one_flush, shared_update_t::two_flushes,
                          shared_update_t::changed_between_flushes)),
    [](const auto& info) {
        const auto how = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name)
            + (how == shared_update_t::one_flush     ? "_in_one_flush"
               : how == shared_update_t::two_flushes ? "_in_two_flushes"
                                                     : "_changed_by_another_program_between_flushes");
    });

// ---- a file with other names in a folder that takes no new file ----

// The copy of a file with other names is made in its folder: a folder that does not let the
// launcher make files in it fails the update naming the folder, which is what the player must
// change. Nothing is written meanwhile, and once the folder lets it, the update completes.
TEST_F(patcher_flush, a_folder_that_refuses_the_copy_of_a_file_with_other_names_is_named)
{
    const QByteArray old_content = "aaaabbbbcccc";
    auto installed = morvek::test::standard_target();
    installed.file("data/locked/shared.bin", old_content);
    install(installed);
    const auto file = root() / "data/locked/shared.bin";
    QTemporaryDir outside;
    const auto other = fs::path(outside.path().toStdString()) / "backup.bin";
    fs::create_hard_link(file, other);
    auto target = installed;
    target.file("data/locked/shared.bin", "aaaaZZZZcccc");
    auto p = start(target);
    ASSERT_TRUE(p->reuse_local_blocks(std::nullopt));
    deliver(*p, target, p->missing_blocks());

    const auto folder = root() / "data/locked";
    std::string reason;
    {
        // The super-user passes over permission bits, not the immutable attribute.
        std::optional<morvek::test::scoped_immutable> immutable;
        if (::geteuid() == 0) {
            immutable.emplace(folder);
            if (!immutable->set()) GTEST_SKIP() << "no immutable attribute here: " << immutable->error();
            reason = std::make_error_code(std::errc::operation_not_permitted).message();
        } else {
            fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            reason = std::make_error_code(std::errc::permission_denied).message();
        }
        const auto flushed = p->flush(std::nullopt);
        if (::geteuid() != 0) fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
        ASSERT_FALSE(flushed);
        EXPECT_EQ(flushed.error(), error::win32_object_failed);
        EXPECT_EQ(p->last_failure(), reason + ": the folder data/locked does not let the launcher make a file of "
                                              "its own in place of shared.bin, which has other names");
        EXPECT_EQ(read_file(file), old_content);
        EXPECT_EQ(read_file(other), old_content);
    }
    ASSERT_TRUE(p->flush(std::nullopt)) << p->last_failure();
    EXPECT_EQ(read_file(file), "aaaaZZZZcccc");
    EXPECT_EQ(read_file(other), old_content);
}

// ---- a link to a file with other names ----

// A link in the game folder leads to the file an update writes through it. Whatever names that
// file has, the link stays a link and the file it leads to takes the new bytes; another name of
// the file keeps the old ones.
class link_to_a_file : public patcher_flush, public ::testing::WithParamInterface<other_name_t> {};

TEST_P(link_to_a_file, stays_a_link_whatever_names_its_file_has)
{
    const QByteArray old_content = "aaaabbbbcccc";
    const QByteArray new_content = "aaaaZZZZcccc";
    auto installed = morvek::test::standard_target();
    installed.file("data/linked.bin", old_content);
    install(installed);
    // The file itself lies where the filters leave it alone, and its other name outside the root.
    const auto file = root() / "store/file.bin";
    fs::create_directories(file.parent_path());
    fs::rename(root() / "data/linked.bin", file);
    fs::create_symlink("../store/file.bin", root() / "data/linked.bin");
    QTemporaryDir outside;
    const auto other = fs::path(outside.path().toStdString()) / "backup.bin";
    if (GetParam() == other_name_t::outside_the_folder) fs::create_hard_link(file, other);

    auto target = installed;
    target.file("data/linked.bin", new_content);
    auto p = start(target);
    ASSERT_TRUE(p->outdated_files().contains("data/linked.bin"));
    finish(*p, target);
    p.reset();

    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root() / "data/linked.bin")));
    EXPECT_EQ(read_file(file), new_content);
    EXPECT_EQ(read_tree(file.parent_path()).size(), 1u) << "a copy was left beside the file";
    if (GetParam() == other_name_t::outside_the_folder) {
        EXPECT_EQ(read_file(other), old_content);
    }
}

INSTANTIATE_TEST_SUITE_P(rows, link_to_a_file,
                         ::testing::Values(other_name_t::none, other_name_t::outside_the_folder),
                         [](const auto& info) {
                             return std::string(info.param == other_name_t::none ? "of_one_name"
                                                                                   : "of_a_second_name_outside");
                         });

} // namespace
