// The files the launcher writes whole, each through the launcher's own write of it: what a write
// removes beside the file is only its own leftover temporaries, and the file keeps the permission
// bits it had.

#include "core/src/config/launcher_files.h"
#include "core/src/patch/patchdb_save.h"
#include "core/src/patch/patcher.h"
#include "support/temp_context.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvek::test::temp_context;

// How a start, or a save the user asks for, comes to write one of the launcher's files.
struct written_file {
    const char* name;
    std::function<fs::path(const temp_context&)> path;
    // Puts in place what makes the launcher write the file; the file itself is not there yet.
    std::function<void(const temp_context&)> prepare;
    // The launcher's write of it.
    std::function<void(temp_context&)> write;
};

void put(const fs::path& file, const std::string& content)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

void load_and_save(temp_context& fixture)
{
    fixture.config().load();
    fixture.config().save();
}

// The local database as a start finds it and leaves it: read, with what cut-short saves left
// removed, and saved again.
void open_and_close_database(const fs::path& launcher_directory, const fs::path& file)
{
    morvek::core::patcher p(launcher_directory, file);
    ASSERT_TRUE(p.load_local_db());
}

fs::path in_game(const temp_context& fixture, std::string_view file)
{
    return fixture.game_directory() / file;
}

const written_file written_files[] = {
    {"ini", [](const temp_context& f) { return in_game(f, morvek::core::launcher_files::ini_file); },
     [](const temp_context&) {}, load_and_save},
    {"data_list", [](const temp_context& f) { return in_game(f, "qlnc.dat"); }, [](const temp_context&) {},
     load_and_save},
    {"option_file", [](const temp_context& f) { return in_game(f, "SaveData/OptionInfo.lua"); },
     [](const temp_context&) {}, load_and_save},
    {"user_ai_marker", [](const temp_context& f) { return in_game(f, "AI/_use_user_ai.dat"); },
     [](const temp_context& f) { put(in_game(f, "AI/USER_AI/AI.lua"), "-- ai"); },
     [](temp_context& f) {
         f.config().load();
         f.config().set_use_user_ai(true);
         f.config().save();
     }},
    {"ai_config", [](const temp_context& f) { return in_game(f, "AI/quilmar/Config.lua"); },
     [](const temp_context& f) { put(in_game(f, "AI/quilmar/Config_dist.lua"), "-- config"); },
     [](temp_context& f) { f.config().prepare_game_folders(); }},
    {"install_id", [](const temp_context& f) { return f.user_settings_file(); },
     [](const temp_context& f) { fs::remove(f.user_settings_file()); },
     [](temp_context& f) { (void)f.make_context(); }},
    {"client_database", [](const temp_context& f) { return in_game(f, "quilmar-client.qldb"); },
     [](const temp_context& f) {
         morvek::core::patchdb db;
         db.version = "r1";
         db.block_size = 4;
         db.is_dirty = false;
         ASSERT_TRUE(morvek::core::write_patchdb(db, in_game(f, "quilmar-client.qldb")));
     },
     [](temp_context& f) { open_and_close_database(f.launcher_directory(), in_game(f, "quilmar-client.qldb")); }},
};

std::string row_name(const written_file& file)
{
    return file.name;
}

void PrintTo(const written_file& file, std::ostream* out)
{
    *out << file.name;
}

// A fresh launcher folder, with what makes the launcher write the row's file in place.
class written_file_test : public ::testing::TestWithParam<written_file> {
protected:
    void SetUp() override
    {
        GetParam().prepare(fixture_);
        file_ = GetParam().path(fixture_);
    }
    void write() { GetParam().write(fixture_); }

    temp_context fixture_;
    fs::path file_;
};

// --- what lies beside the file --------------------------------------------------------------------

// Names a player may give files of their own beside the launcher's, which begin like the
// temporaries of its writes.
const char* const players_names[] = {".save_tmp.2024.backup-before-patch", ".save_tmp.1.",
                                     ".save_tmp.99.notes.txt", ".save_tmp.7.3f2a"};

class beside_a_written_file : public written_file_test {};

TEST_P(beside_a_written_file, the_players_files_stay_and_only_leftover_temporaries_go)
{
    std::vector<fs::path> players;
    for (const auto* name : players_names) {
        players.push_back(fs::path(file_.string() + name));
        put(players.back(), "the player's");
    }
    // A temporary a write cut short left, by a process that has ended or by this one.
    const auto leftover = fs::path(file_.string() + ".save_tmp.1.3f2a5b6c7d8e9f01");
    put(leftover, "half written");

    write();

    EXPECT_TRUE(fs::exists(file_)) << "the launcher did not write it";
    for (const auto& player : players) EXPECT_EQ(morvek::test::read_text(player), "the player's") << player;
    EXPECT_FALSE(fs::exists(leftover));
}

INSTANTIATE_TEST_SUITE_P(rows, beside_a_written_file, ::testing::ValuesIn(written_files),
                         [](const auto& info) { return row_name(info.param); });

// --- the permission bits --------------------------------------------------------------------------

fs::perms bits_of(const fs::path& file)
{
    return fs::symlink_status(file).permissions() & fs::perms::all;
}

// 0666 less the umask, asked of the process the way the C library lets one.
fs::perms usual_bits()
{
    const auto mask = ::umask(0);
    ::umask(mask);
    return static_cast<fs::perms>(0666 & ~mask);
}

class bits_of_a_written_file : public written_file_test {};

// The ini holds the stored login: a user who made it private keeps it private.
TEST_P(bits_of_a_written_file, a_private_file_stays_private)
{
    write();
    ASSERT_TRUE(fs::exists(file_)) << "the launcher did not write it";
    EXPECT_EQ(bits_of(file_), usual_bits()) << "a new file";

    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    write();
    EXPECT_EQ(bits_of(file_), fs::perms::owner_read | fs::perms::owner_write);
}

// The files every start rewrites, whether they changed or not (the marker, the AI's settings and
// the install id are written only where they are missing).
const written_file rewritten_files[] = {written_files[0], written_files[1], written_files[2], written_files[6]};

INSTANTIATE_TEST_SUITE_P(rows, bits_of_a_written_file, ::testing::ValuesIn(rewritten_files),
                         [](const auto& info) { return row_name(info.param); });

} // namespace
