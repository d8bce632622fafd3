// The update over launcher folders as users' machines hold them: links that lead nowhere or
// outside, folders of other users, special files, read-only files and folders, the launcher's own
// files inside managed folders, and small disks. Each row installs the published data, puts the
// folder into its state and updates again; a row that fails is then freed of its state and must
// update cleanly from the local database it left behind.

#include "core/src/config/configuration.h"
#include "core/src/config/game_client.h"
#include "core/src/patch/patchdb.h"
#include "core/src/update/download_request.h"

#include "support/folder_states.h"
#include "support/log_capture.h"
#include "support/patchdb_json.h"
#include "support/updater_harness.h"
#include "support/updater_scenarios_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using morvek::test::block_ids_of;
using morvek::test::game_block_size;
using morvek::test::pseudo_random_bytes;
using morvek::test::read_bytes;
using morvek::test::read_tree_bytes;
using morvek::test::updater_harness;
using morvek::test::write_bytes;

// What keeps a folder in its state while the update runs. free() takes the obstacles away for the
// run that follows; the game folder's own disk stays until the test ends.
struct held_state {
    std::vector<morvek::test::scoped_mount> disks;
    std::vector<std::shared_ptr<void>> obstacles;
    // Puts the folder back as an installation leaves it.
    std::vector<std::function<void()>> undo;
    // FIFOs a blocked scan would wait on.
    std::vector<fs::path> fifos;
    std::string skip;

    void free()
    {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
        undo.clear();
        obstacles.clear();
    }
    ~held_state() { free(); }
};

class updater_folder_states;

struct folder_state_row {
    const char* name;
    // Puts the launcher folder (and, for a new version, the source) into its state.
    std::function<void(updater_folder_states&, updater_harness&, held_state&)> prepare;
    // The update_failed text as a regular expression; none for success.
    std::optional<std::string> failure;
    // Looks at the folder while it is still in its state.
    std::function<void(updater_folder_states&, const updater_harness&)> check;
};

void PrintTo(const folder_state_row& row, std::ostream* out)
{
    *out << row.name;
}

class updater_folder_states : public morvek::test::updater_scenarios,
                              public ::testing::WithParamInterface<folder_state_row> {
public:
    fs::path outside() const { return fs::path(outside_.path().toStdString()); }
    void republish(const std::string& version) { publish(version, launcher_rev_); }
    const fs::path& game_source() const { return game_source_; }

    // The published game's blocks, by id: the bytes a whole update writes.
    std::map<std::string, std::size_t> published_blocks() const
    {
        std::map<std::string, std::size_t> out;
        for (const auto& [path, data] : source_game()) {
            const auto ids = block_ids_of(data, game_block_size);
            for (std::size_t i = 0; i < ids.size(); ++i) {
                out[ids[i]] = std::min<std::size_t>(game_block_size, data.size() - i * game_block_size);
            }
        }
        return out;
    }

    static std::size_t block_requests() { return static_cast<std::size_t>(morvek::test::block_requests(journal())); }
    static auto installed(const updater_harness& h) { return installed_game(h); }
    auto published() const { return source_game(); }

    QTemporaryDir outside_;
    morvek::test::log_capture log;
};

bool running_as_root()
{
    return ::geteuid() == 0;
}

// The local database file the update left, read by the program's own reader.
std::expected<std::shared_ptr<morvek::core::patchdb>, std::string> saved_local_db(const fs::path& launcher)
{
    const auto bytes = read_bytes(launcher / "gamedata/quilmar-client.qldb");
    const auto document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    auto db = morvek::test::read_patchdb(document);
    if (!db) return std::unexpected(db.error().message.empty() ? std::string("not JSON") : db.error().message);
    return *db;
}

// The ids of the blocks that lie whole, at a block boundary, in the game files below the launcher
// folder: what a scan finds and need not download again.
std::set<std::string> blocks_on_disk(const fs::path& launcher)
{
    std::set<std::string> out;
    for (const auto& [path, data] : read_tree_bytes(launcher, "gamedata/")) {
        if (path.ends_with(".qldb")) continue;
        for (const auto& id : block_ids_of(data, game_block_size)) out.insert(id);
    }
    return out;
}

TEST_P(updater_folder_states, update_survives_the_state_or_says_why)
{
    const auto& row = GetParam();
    updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    held_state state;
    row.prepare(*this, harness, state);
    if (!state.skip.empty()) GTEST_SKIP() << state.skip;
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(service_->clear_journal());

    const bool ended = harness.run(info());
    if (!ended) {
        for (const auto& fifo : state.fifos) morvek::test::release_fifo_readers(fifo);
    }
    ASSERT_TRUE(ended) << "the update did not end (a scan waits on a special file?)";
    if (row.failure) {
        ASSERT_EQ(harness.failures.size(), 1u) << (harness.ok ? "the update succeeded" : "");
        EXPECT_TRUE(std::regex_match(harness.failures[0], std::regex(*row.failure))) << harness.failures[0];
        const auto saved = saved_local_db(harness.launcher_directory());
        ASSERT_TRUE(saved) << "the saved local database must read back: " << saved.error();
        EXPECT_NE((*saved)->is_dirty, std::optional<bool>(false)) << "nothing marked current that is not";
    } else {
        ASSERT_EQ(harness.ok, std::optional<bool>(false)) << (harness.failures.empty() ? "" : harness.failures[0]);
        ASSERT_FALSE(harness.clientdata_versions.empty());
        EXPECT_FALSE(harness.clientdata_versions.back().is_dirty);
    }
    if (row.check) row.check(*this, harness);
    if (!row.failure) return;

    // Freed of its state, the folder is brought up to date from the database left behind,
    // fetching only what never reached the disk.
    state.free();
    std::set<std::string> never_written;
    const auto on_disk = blocks_on_disk(harness.launcher_directory());
    for (const auto& [id, size] : published_blocks()) {
        if (!on_disk.contains(id)) never_written.insert(morvek::core::block_resource(id));
    }
    ASSERT_TRUE(service_->clear_journal());
    ASSERT_TRUE(harness.run(info()));
    ASSERT_EQ(harness.ok, std::optional<bool>(false)) << (harness.failures.empty() ? "" : harness.failures[0]);
    ASSERT_FALSE(harness.clientdata_versions.empty());
    EXPECT_NE(harness.clientdata_versions.front().current, std::nullopt) << "the local database was not read";
    EXPECT_EQ(installed_game(harness), source_game());
    std::set<std::string> fetched;
    for (const auto& [path, count] : morvek::test::requests_by_path(journal())) {
        if (path.starts_with("/blocks/")) fetched.insert(path);
    }
    EXPECT_EQ(fetched, never_written);
}

// --- the states ------------------------------------------------------------------------------------

void special_files_everywhere(updater_folder_states&, updater_harness& h, held_state&)
{
    const auto launcher = h.launcher_directory();
    fs::create_directories(launcher / "gamedata/Replay");
    fs::create_directories(launcher / "gamedata/Chat");
    fs::create_symlink("/nonexistent/drive/old.rpl", launcher / "gamedata/Replay/old.rpl");
    fs::create_symlink("missing-target", launcher / "Old shortcut");
    ASSERT_TRUE(morvek::test::make_fifo(launcher / "gamedata/Replay/pipe"));
    ASSERT_TRUE(morvek::test::make_socket_file(launcher / "gamedata/Chat/socket"));
}

void special_files_are_left_alone(updater_folder_states&, const updater_harness& h)
{
    const auto launcher = h.launcher_directory();
    EXPECT_TRUE(fs::is_symlink(launcher / "gamedata/Replay/old.rpl"));
    EXPECT_TRUE(fs::is_symlink(launcher / "Old shortcut"));
    EXPECT_TRUE(fs::is_fifo(launcher / "gamedata/Replay/pipe"));
    EXPECT_TRUE(fs::is_socket(launcher / "gamedata/Chat/socket"));
}

// Another user's folder: the running user may neither list nor enter it.
std::function<void(updater_folder_states&, updater_harness&, held_state&)> folder_of_another_user(std::string folder)
{
    return [folder](updater_folder_states&, updater_harness& h, held_state& state) {
        const auto path = h.launcher_directory() / folder;
        ASSERT_TRUE(write_bytes(path / "shot0001.jpg", {'j', 'p', 'g'}));
        fs::permissions(path, fs::perms::none);
        state.undo.push_back([path] { fs::permissions(path, fs::perms::owner_all); });
        auto unprivileged = std::make_shared<morvek::test::without_file_privileges>();
        if (!unprivileged->active()) state.skip = "the super-user's file privileges cannot be set aside here";
        state.obstacles.push_back(std::move(unprivileged));
    };
}

void fifo_where_a_game_file_belongs(updater_folder_states&, updater_harness& h, held_state& state)
{
    const auto file = h.launcher_directory() / "gamedata/data/a.bin";
    fs::remove(file);
    ASSERT_TRUE(morvek::test::make_fifo(file));
    state.fifos.push_back(file);
    state.undo.push_back([file] { fs::remove(file); });
}

void read_only_file_to_rewrite(updater_folder_states& f, updater_harness& h, held_state& state)
{
    morvek::test::change_ten_bytes(f.game_source());
    f.republish("r2");
    const auto file = h.launcher_directory() / "gamedata/data/a.bin";
    if (running_as_root()) {
        auto immutable = std::make_shared<morvek::test::scoped_immutable>(file);
        if (!immutable->set()) state.skip = "no immutable files here: " + immutable->error();
        state.obstacles.push_back(std::move(immutable));
    } else {
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
        state.undo.push_back([file] { fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write); });
    }
}

void read_only_folder_for_a_new_file(updater_folder_states& f, updater_harness& h, held_state& state)
{
    ASSERT_TRUE(write_bytes(f.game_source() / "gamedata/sub/new.bin", pseudo_random_bytes(5000, 9)));
    f.republish("r2");
    const auto folder = h.launcher_directory() / "gamedata/sub";
    if (running_as_root()) {
        auto mount = std::make_shared<morvek::test::scoped_mount>(morvek::test::scoped_mount::read_only_bind(folder));
        if (!mount->error().empty()) state.skip = mount->error();
        state.obstacles.push_back(std::move(mount));
    } else {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        state.undo.push_back([folder] { fs::permissions(folder, fs::perms::owner_all); });
    }
}

void folder_where_a_file_belongs(updater_folder_states& f, updater_harness& h, held_state& state)
{
    ASSERT_TRUE(write_bytes(f.game_source() / "gamedata/data/new.bin", pseudo_random_bytes(5000, 9)));
    f.republish("r2");
    const auto folder = h.launcher_directory() / "gamedata/data/new.bin";
    fs::create_directories(folder);
    state.undo.push_back([folder] { fs::remove_all(folder); });
}

// gamedata/sub now lives on another drive, behind a link, and its file there has other bytes.
void managed_folder_linked_outside(updater_folder_states& f, updater_harness& h, held_state& state)
{
    const auto folder = h.launcher_directory() / "gamedata/sub";
    const auto moved = f.outside() / "sub";
    fs::rename(folder, moved);
    auto data = read_bytes(moved / "c.bin");
    data[10] ^= 0x55;
    ASSERT_TRUE(write_bytes(moved / "c.bin", data));
    fs::create_directory_symlink(moved, folder);
    state.undo.push_back([folder, moved] {
        fs::remove(folder);
        fs::rename(moved, folder);
    });
}

void nothing_written_outside(updater_folder_states& f, const updater_harness&)
{
    EXPECT_EQ(read_tree_bytes(f.outside()).size(), 1u);
    EXPECT_NE(read_bytes(f.outside() / "sub/c.bin"), pseudo_random_bytes(game_block_size * 5, 3));
}

// What the launcher itself keeps below the game folder, as the configuration names it.
std::vector<fs::path> launcher_files(const updater_harness& h)
{
    auto& config = h.folders().config();
    const auto game = h.folders().game_directory();
    namespace client = morvek::core::game_client;
    std::vector<fs::path> files = {config.ini_path(),
                                   config.data_list_path(),
                                   game / client::option_file,
                                   game / client::user_ai_marker,
                                   game / client::default_ai_folder / client::ai_templates[0].target,
                                   game / client::default_ai_folder / client::ai_templates[1].target};
    // What a save that was cut short leaves of the files saved through a temporary.
    for (const auto& saved : {config.data_list_path(), game / client::option_file}) {
        files.push_back(fs::path(saved) += ".save_tmp");
    }
    return files;
}

// With a new version to install, every managed file that the server does not list goes.
void launcher_files_in_managed_folders(updater_folder_states& f, updater_harness& h, held_state&)
{
    morvek::test::change_ten_bytes(f.game_source());
    f.republish("r2");
    auto& config = h.folders().config();
    config.load();
    ASSERT_TRUE(config.save());
    for (const auto& file : launcher_files(h)) {
        if (!fs::exists(file)) {
            ASSERT_TRUE(write_bytes(file, {'o', 'w', 'n'})) << file;
        }
    }
}

void launcher_files_are_kept(updater_folder_states&, const updater_harness& h)
{
    for (const auto& file : launcher_files(h)) EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_EQ(updater_folder_states::block_requests(), 1u);
}

// The game folder on a disk of its own, with little room: what was installed there is out of sight.
std::function<void(updater_folder_states&, updater_harness&, held_state&)> small_disk(std::int64_t size)
{
    return [size](updater_folder_states&, updater_harness& h, held_state& state) {
        if (!running_as_root()) {
            state.skip = "mounting a small file system needs the super-user";
            return;
        }
        state.disks.push_back(morvek::test::scoped_mount::tmpfs(h.folders().game_directory(), size));
        if (!state.disks.back().mounted()) {
            state.skip = state.disks.back().error();
            return;
        }
        // Room enough for the next run.
        state.undo.push_back([&state] { state.disks.back().resize(4 << 20); });
    };
}

void many_small_files(updater_folder_states& f, updater_harness& h, held_state& state)
{
    for (int i = 0; i < 24; ++i) {
        ASSERT_TRUE(write_bytes(f.game_source() / "gamedata/small" / ("f" + std::to_string(i) + ".bin"),
                                pseudo_random_bytes(100, 50 + static_cast<std::uint32_t>(i))));
    }
    f.republish("r2");
    // The blocks fit the free space; the files, a page each, do not.
    small_disk(64 * 1024)(f, h, state);
}

void one_block_in_several_files(updater_folder_states& f, updater_harness& h, held_state& state)
{
    const auto block = pseudo_random_bytes(game_block_size, 60);
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(write_bytes(f.game_source() / "gamedata/same" / ("f" + std::to_string(i) + ".bin"), block));
    }
    f.republish("r2");
    // The distinct blocks fit the free space; the repeated one, written at each of its places, does not.
    small_disk(64 * 1024)(f, h, state);
}

// What an update cut short leaves: every game file is there at its size but holds nothing yet. A
// file system fills such a file only as its blocks are written, so the space it still needs is
// the one it has not allocated.
void empty_files_at_their_size_on_a_small_disk(updater_folder_states& f, updater_harness& h, held_state& state)
{
    small_disk(16 * 1024)(f, h, state);
    if (!state.skip.empty()) return;
    for (const auto& [path, data] : f.published()) {
        const auto file = h.launcher_directory() / path;
        fs::create_directories(file.parent_path());
        std::ofstream{file};
        fs::resize_file(file, data.size());
    }
}

// The installed game on a disk of its own that has less room left than c.bin, which the new
// version changes throughout at the same size.
void nearly_full_disk_under_a_same_size_rewrite(updater_folder_states& f, updater_harness& h, held_state& state)
{
    ASSERT_TRUE(write_bytes(f.game_source() / "gamedata/sub/c.bin", pseudo_random_bytes(game_block_size * 5, 77)));
    f.republish("r2");
    const auto game = h.folders().game_directory();
    const auto kept = f.outside() / "installed";
    fs::copy(game, kept, fs::copy_options::recursive);
    small_disk(4 << 20)(f, h, state);
    if (!state.skip.empty()) return;
    fs::copy(kept, game, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove_all(kept);
    const std::int64_t room = 2 * game_block_size;
    ASSERT_LT(room, static_cast<std::int64_t>(fs::file_size(game / "sub/c.bin")));
    ASSERT_TRUE(state.disks.back().resize((4 << 20) - morvek::test::free_bytes(game) + room));
    ASSERT_LE(morvek::test::free_bytes(game), room);
}

void installed_as_published(updater_folder_states& f, const updater_harness& h)
{
    EXPECT_EQ(updater_folder_states::installed(h), f.published());
}

void refused_before_any_download(updater_folder_states&, const updater_harness&)
{
    EXPECT_EQ(updater_folder_states::block_requests(), 0u);
}

// A size as the message gives it ("57.34 kB"), in bytes, as far as its digits tell.
std::optional<double> size_in_bytes(const std::string& text)
{
    std::smatch parts;
    if (!std::regex_match(text, parts, std::regex("(\\d+)(?:[.,](\\d+))? ([kMGTPE]?)B"))) return std::nullopt;
    const std::string prefixes = "kMGTPE";
    const auto fraction = parts[2].matched ? "0." + parts[2].str() : std::string("0");
    const double scale = parts[3].length() == 0 ? 1 : std::pow(1000.0, static_cast<double>(prefixes.find(parts[3].str()) + 1));
    return (std::stod(parts[1].str()) + std::stod(fraction)) * scale;
}

void refused_before_writing_with_both_sizes(updater_folder_states& f, const updater_harness& h)
{
    EXPECT_EQ(updater_folder_states::block_requests(), 0u);
    for (const auto& [path, data] : f.published()) {
        EXPECT_FALSE(fs::exists(h.launcher_directory() / path)) << path;
    }
    std::smatch figures;
    ASSERT_TRUE(std::regex_search(h.failures.at(0), figures, std::regex("disk: (.+) to write, (.+) free")));
    const auto to_write = size_in_bytes(figures[1]);
    const auto free = size_in_bytes(figures[2]);
    ASSERT_TRUE(to_write && free) << h.failures.at(0);
    EXPECT_GT(*to_write, *free);
}

const std::string not_enough_space =
    "Client update error: Patching: Not enough free space on the disk: [\\d.,]+ [kMGTPE]?B to write, "
    "[\\d.,]+ [kMGTPE]?B free";

INSTANTIATE_TEST_SUITE_P(
    rows, updater_folder_states,
    ::testing::Values(
        folder_state_row{"dangling_links_fifos_and_sockets", special_files_everywhere, std::nullopt,
                         special_files_are_left_alone},
        folder_state_row{"unreadable_unmanaged_folder", folder_of_another_user("Screenshots/other-user"), std::nullopt,
                         [](updater_folder_states& f, const updater_harness&) {
                             EXPECT_TRUE(f.log.contains("Screenshots/other-user")) << "one warning names it";
                         }},
        folder_state_row{"unreadable_managed_folder", folder_of_another_user("gamedata/Chat/other-user"), std::nullopt,
                         [](updater_folder_states& f, const updater_harness&) {
                             EXPECT_TRUE(f.log.contains("gamedata/Chat/other-user")) << "one warning names it";
                         }},
        folder_state_row{"fifo_where_a_game_file_belongs", fifo_where_a_game_file_belongs,
                         "Client update error: Scanning files: Not a regular file: gamedata/data/a\\.bin", nullptr},
        folder_state_row{"read_only_file_to_rewrite", read_only_file_to_rewrite,
                         "Client update error: Patching: (Operation not permitted|Permission denied): "
                         "gamedata/data/a\\.bin", nullptr},
        folder_state_row{"read_only_folder_for_a_new_file", read_only_folder_for_a_new_file,
                         "Client update error: Patching: (Read-only file system|Permission denied): "
                         "gamedata/sub/new\\.bin", nullptr},
        folder_state_row{"folder_where_a_file_belongs", folder_where_a_file_belongs,
                         "Client update error: Scanning files: Is a directory: gamedata/data/new\\.bin", nullptr},
        folder_state_row{"managed_folder_linked_outside", managed_folder_linked_outside,
                         "Client update error: Scanning files: Leads outside the launcher folder: "
                         "gamedata/sub/c\\.bin",
                         nothing_written_outside},
        folder_state_row{"launcher_files_in_managed_folders", launcher_files_in_managed_folders, std::nullopt,
                         launcher_files_are_kept},
        folder_state_row{"disk_too_small_for_the_update", small_disk(16 * 1024), not_enough_space,
                         refused_before_writing_with_both_sizes},
        folder_state_row{"small_files_take_a_block_each", many_small_files, not_enough_space,
                         refused_before_any_download},
        folder_state_row{"one_block_in_several_files", one_block_in_several_files, not_enough_space,
                         refused_before_any_download},
        folder_state_row{"same_size_rewrite_on_a_nearly_full_disk", nearly_full_disk_under_a_same_size_rewrite,
                         std::nullopt, installed_as_published},
        folder_state_row{"update_cut_short_and_started_again_on_a_small_disk",
                         empty_files_at_their_size_on_a_small_disk, not_enough_space, refused_before_any_download}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
