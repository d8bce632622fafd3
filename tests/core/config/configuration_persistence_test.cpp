/*
 * Tests how configuration loads and saves the launcher's settings files in a game folder: the data
 * list qlnc.dat, SaveData/OptionInfo.lua and qodata/quilmarconfig.ini, and the login kept
 * encrypted under an install id in per-user settings. Each test has a fresh temp_context; load
 * comes before save, and make_context opens a second context on the same folders to stand for the
 * next start. Many tests put something in a file's way and check that file_problems names it while
 * the other files are still saved. The last test traces one save under strace to see how each file
 * is put in place.
 */
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/config/optioninfo.h"
#include "core/src/crypto/session_crypto.h"

#include "support/bounded_run.h"
#include "support/folder_states.h"
#include "support/log_capture.h"
#include "support/text_files.h"
#include "support/temp_context.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using morvek::core::configuration;
namespace fs = std::filesystem;
using morvek::test::crlf_lines;
using morvek::test::read_text;
using morvek::test::write_text;




// Builds an option file line such as OptionInfoList["WIDTH"] = 800, without its line ending.
std::string option_line(const std::string& key, const std::string& value)
{
    return "OptionInfoList[\"" + key + "\"] = " + value;
}

// Same form for the command table, e.g. CmdOnOffList["/fog"] = 1.
std::string cmd_line(const std::string& key, const std::string& value)
{
    return "CmdOnOffList[\"" + key + "\"] = " + value;
}

// The option file a new configuration writes: every option of both tables, written out here
// rather than taken from the program, and the two empty lines closing the tables.
std::multiset<std::string> default_option_lines()
{
    // A multiset, because the tests compare lines without regard to their order and the two empty
    // lines appear twice.
    std::multiset<std::string> lines{"", ""};
    for (const auto* key :
         {"alarmnormalwhisper", "ALWAYS_ON_TOP", "aura2", "AutoOpen1to1Window",
          "AutoOpen1to1Window_Friend", "ballooncorners", "bgmbg", "bLockItemDropFromItemWnd",
          "cpubg", "effbg", "fpsboost", "hideuseindicator", "improvebattlemode", "LockMouse",
          "mineffect2", "quickcast", "rclick", "Simplicity_SkillList", "Trilinear",
          "ISFULLSCREENMODE", "BORDERLESS_FULLSCREEN"}) {
        lines.insert(option_line(key, "0"));
    }
    for (const auto* key :
         {"Compare_Equip", "PlaySound_Open1to1Window", "Show_SkillDescript", "smartprocessing",
          "MouseExclusive"}) {
        lines.insert(option_line(key, "1"));
    }
    lines.insert(option_line("Bgm_Volume", "64"));
    lines.insert(option_line("Effect_Volume", "64"));
    lines.insert(option_line("WIDTH", "800"));
    lines.insert(option_line("HEIGHT", "600"));
    lines.insert(option_line("SOUNDMODE", "1"));
    lines.insert(option_line("SPRITEMODE", "2"));
    lines.insert(option_line("TEXTUREMODE", "2"));
    for (const auto* key : {"/camera", "/coai", "/itemsnap", "/noctrl", "/noshift", "/notalkmsg",
                            "/notalkmsg2", "/notrade", "/q1", "/q2", "/quake", "/shopping",
                            "/showname", "/snap", "/window"}) {
        lines.insert(cmd_line(key, "0"));
    }
    for (const auto* key : {"/aura", "/bgm", "/effect", "/fog", "/lightmap", "/loginout", "/miss",
                            "/monsterhp", "/skillfail", "/skillsnap", "/sound", "/stateinfo"}) {
        lines.insert(cmd_line(key, "1"));
    }
    return lines;
}

// Replaces the line of a key in a set of option lines.
void replace_line(std::multiset<std::string>& lines, const std::string& line)
{
    // The key part is everything before " = ", e.g. OptionInfoList["WIDTH"] for the line with
    // 1024.
    const auto prefix = line.substr(0, line.find(" = "));
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        if (it->starts_with(prefix + " = ")) {
            // Only the first line of the key is removed; the loop stops because erase makes the
            // iterator invalid.
            lines.erase(it);
            break;
        }
    }
    // The new line is added even when no old line had its key.
    lines.insert(line);
}

class persistence : public ::testing::Test {
protected:
    configuration& config() { return fixture.config(); }
    fs::path game() const { return fixture.game_directory(); }
    // These paths mirror where the configuration keeps each file under the game folder.
    fs::path option_file() const { return game() / "SaveData" / "OptionInfo.lua"; }
    fs::path ini_file() const { return game() / "qodata" / "quilmarconfig.ini"; }
    fs::path data_list() const { return game() / "qlnc.dat"; }
    // QSettings cannot be copied; returning it straight from the constructor expression needs no
    // copy, so each call opens the ini afresh.
    QSettings ini() const
    {
        return QSettings(QString::fromStdString(ini_file().string()), QSettings::IniFormat);
    }

    morvek::test::temp_context fixture;
};

TEST_F(persistence, save_before_load_writes_nothing)
{
    // Without a load there is nothing to write, so save returns false and leaves the game folder
    // empty.
    EXPECT_FALSE(config().save());
    EXPECT_TRUE(fs::is_empty(game()));
}

TEST_F(persistence, first_start_in_an_empty_game_folder_writes_the_defaults)
{
    config().load();
    ASSERT_TRUE(config().save());

    // The default data list: CRLF lines lettered A to H in order, with data.qzp last.
    EXPECT_EQ(read_text(data_list()),
              "[Data]\r\nA=qodata\\event.qzp\r\nB=qodata\\custom.qzp\r\nC=qodata\\qilgui.qzp\r\n"
              "D=qodata\\episode.qzp\r\nE=qodata\\main.qzp\r\nF=qodata\\world.qzp\r\n"
              "G=qodata\\pal.qzp\r\nH=data.qzp\r\n");
    // The temporary a save writes under its old fixed name is not left behind.
    EXPECT_FALSE(fs::exists(game() / "qlnc.dat.save_tmp"));
    EXPECT_EQ(crlf_lines(read_text(option_file())), default_option_lines());
    // The AI marker stays absent, since there is no user AI in a new folder.
    EXPECT_FALSE(fs::exists(game() / "AI" / "_use_user_ai.dat"));

    const auto settings = ini();
    // Exactly eight keys, so the save adds nothing beyond the ones checked below.
    EXPECT_EQ(settings.allKeys().size(), 8) << settings.allKeys().join(' ').toStdString();
    EXPECT_EQ(settings.value("Game/Skin").toString(), "0");
    EXPECT_EQ(settings.value("Game/Effects").toString(), "0");
    EXPECT_EQ(settings.value("Game/MouseFreedom").toString(), "true");
    EXPECT_EQ(settings.value("Version/Major").toString(), "5");
    EXPECT_EQ(settings.value("Version/Minor").toString(), "0");
    EXPECT_EQ(settings.value("Version/Patch").toString(), "10");
    EXPECT_EQ(settings.value("Account/User").toString(), "");
    EXPECT_EQ(settings.value("Account/Pass").toString(), "");
}

// The save at every start mostly finds the settings files saying what it would write: those it
// leaves as they are, instead of writing and syncing each again; the one that changed is written.
TEST_F(persistence, a_save_leaves_the_files_that_already_say_it_and_writes_the_changed_one)
{
    config().load();
    ASSERT_TRUE(config().save());
    // Device and inode identify a file: a file written again and renamed into place gets a new
    // inode, while one left untouched keeps its own.
    const auto identity = [](const fs::path& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        return std::pair(info.st_dev, info.st_ino);
    };
    const auto ini_before = identity(ini_file());
    const auto list_before = identity(data_list());
    const auto options_before = identity(option_file());
    const auto options_text = read_text(option_file());

    // Flipping one option changes only the option file, which the save must write again.
    config().set_bgmbg(!config().bgmbg());
    ASSERT_TRUE(config().save());
    EXPECT_EQ(identity(ini_file()), ini_before);
    EXPECT_EQ(identity(data_list()), list_before);
    EXPECT_NE(identity(option_file()), options_before);
    EXPECT_NE(read_text(option_file()), options_text);
}

TEST_F(persistence, seeded_option_file_reads_odd_entries_and_keeps_unknown_ones)
{
    // The seeded file has spaces around brackets and signs, a float, escaped quotes, booleans as
    // true, strings where numbers go, nil, keys the program does not know and a line with a
    // negative command value.
    write_text(option_file(),
               "-- written by the client\r\n"
               "  OptionInfoList [ \"Bgm_Volume\" ]  =  100  \r\n"
               "OptionInfoList[\"WIDTH\"] = 1024.0\n"
               "OptionInfoList[\"HEIGHT\"]=768\r\n"
               "OptionInfoList[\"DEVICE_DISP\"] = \"Adapter \\\"One\\\"\"\r\n"
               "OptionInfoList[\"ISFULLSCREENMODE\"] = 1\r\n"
               "OptionInfoList[\"BORDERLESS_FULLSCREEN\"] = true\r\n"
               "OptionInfoList[\"SOUNDMODE\"] = 7\r\n"
               "OptionInfoList[\"TEXTUREMODE\"] = \"high\"\r\n"
               "OptionInfoList[\"Trilinear\"] = true\r\n"
               "OptionInfoList[\"Compare_Equip\"] = \"false\"\r\n"
               "OptionInfoList[\"LockMouse\"] = 2\r\n"
               "OptionInfoList[\"Unknown\"] = 'kept'\r\n"
               "OptionInfoList[\"Ratio\"] = 0.75\r\n"
               "OptionInfoList[\"Gone\"] = nil\r\n"
               "\r\n"
               "CmdOnOffList[\"/fog\"] = 0\r\n"
               "CmdOnOffList[\"/custom\"] = 5\r\n"
               "CmdOnOffList[\"/negative\"] = -1\r\n");
    // Set before the load, so a TEXTUREMODE given as text can be seen to leave the earlier value
    // in place.
    config().set_texture_mode(configuration::texturemode_t::low);

    morvek::test::log_capture log;
    config().load();
    // Only the negative command line is logged as invalid; the other odd lines are taken without a
    // message.
    EXPECT_EQ(log.count("Invalid line in configuration file: CmdOnOffList[\"/negative\"] = -1"), 1u);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(config().bgm_volume(), 100);
    // 1024.0 is read as the whole number 1024.
    EXPECT_EQ(config().resolution(), QSize(1024, 768));
    EXPECT_EQ(config().device_disp(), "Adapter \"One\"");
    EXPECT_EQ(config().device_guid(), std::nullopt);
    EXPECT_TRUE(config().is_borderless_fullscreen());
    // A SOUNDMODE of 7 loads as sound_2d.
    EXPECT_EQ(config().sound_mode(), configuration::soundmode_t::sound_2d);
    EXPECT_EQ(config().texture_mode(), configuration::texturemode_t::low) << "a text keeps it";
    EXPECT_FALSE(config().compare_equip());
    // A LockMouse of 2 counts as on.
    EXPECT_TRUE(config().lock_mouse());
    EXPECT_FALSE(config().fog());

    ASSERT_TRUE(config().save());
    // The save writes the values back in plain form: floats to whole numbers, true to 1, texts in
    // double quotes, unknown numbers with six decimals, and the nil entry and the negative command
    // dropped.
    auto expected = default_option_lines();
    replace_line(expected, option_line("Bgm_Volume", "100"));
    replace_line(expected, option_line("WIDTH", "1024"));
    replace_line(expected, option_line("HEIGHT", "768"));
    replace_line(expected, option_line("BORDERLESS_FULLSCREEN", "1"));
    replace_line(expected, option_line("TEXTUREMODE", "0"));
    replace_line(expected, option_line("Trilinear", "1"));
    replace_line(expected, option_line("Compare_Equip", "0"));
    replace_line(expected, option_line("LockMouse", "1"));
    replace_line(expected, cmd_line("/fog", "0"));
    // The display name is written back as a quoted text with its inner quotes escaped again.
    expected.insert(option_line("DEVICE_DISP", "\"Adapter \\\"One\\\"\""));
    expected.insert(option_line("Unknown", "\"kept\""));
    expected.insert(option_line("Ratio", "0.750000"));
    expected.insert(cmd_line("/custom", "5"));
    EXPECT_EQ(crlf_lines(read_text(option_file())), expected);
}

// Without an option file the load resets the window mode and device, while the other options keep
// the values they had before it.
TEST_F(persistence, missing_option_file_resets_window_mode_and_devices)
{
    config().set_fullscreen();
    config().set_device_guid(std::string("{guid}"));
    config().set_bgm_volume(10);
    config().load();
    EXPECT_TRUE(config().is_windowed());
    EXPECT_EQ(config().device_guid(), std::nullopt);
    EXPECT_EQ(config().bgm_volume(), 10) << "other options keep their values";
}

TEST_F(persistence, launcher_ini_values_are_checked_on_load)
{
    fs::create_directories(ini_file().parent_path());
    {
        // The QSettings object writes the seeded ini when it leaves this scope, before the load
        // reads it.
        auto settings = ini();
        settings.setValue("Game/Skin", "abc");
        settings.setValue("Game/Effects", 5);
        settings.setValue("Game/MouseFreedom", false);
        settings.setValue("Version/UnsupportedOS", "Windows 7");
        settings.setValue("Account/User", "");
        // The password is encrypted as the configuration would store it, so only the empty account
        // name can make the load drop it.
        settings.setValue("Account/Pass",
                          QString::fromStdString(config().crypto()->encrypt_local("secret")));
    }
    // Non-default values set before the load show that invalid stored values give the defaults
    // standard and normal, not the earlier values.
    config().set_theme_skin(configuration::theme_skin_t::classic);
    config().set_effects_mod(configuration::effects_mod_t::reduced_visual);
    config().load();
    EXPECT_EQ(config().theme_skin(), configuration::theme_skin_t::standard);
    EXPECT_EQ(config().effects_mod(), configuration::effects_mod_t::normal);
    EXPECT_FALSE(config().mouse_freedom());
    EXPECT_EQ(config().unsupported_os(), "Windows 7");
    EXPECT_EQ(config().account_pass(), "") << "a password without an account name is ignored";

    // Clearing the unsupported system name removes its key from the ini on the next save.
    config().set_unsupported_os(std::nullopt);
    ASSERT_TRUE(config().save());
    EXPECT_FALSE(ini().contains("Version/UnsupportedOS"));
}

TEST_F(persistence, credentials_round_trip_encrypted)
{
    config().load();
    // The stored ini holds neither the name nor the password as plain text.
    ASSERT_TRUE(config().save_login("player@example.org", "pass word"));
    const auto stored = read_text(ini_file());
    EXPECT_EQ(stored.find("player"), std::string::npos);
    EXPECT_EQ(stored.find("pass word"), std::string::npos);

    const auto next_run = fixture.make_context();
    next_run->configuration()->load();
    EXPECT_EQ(next_run->configuration()->account_user(), "player@example.org");
    EXPECT_EQ(next_run->configuration()->account_pass(), "pass word");

    // With an empty account name the given password is not kept, and the next start loads both
    // empty.
    ASSERT_TRUE(config().save_login("", "given anyway"));
    EXPECT_EQ(config().account_pass(), "");
    const auto third_run = fixture.make_context();
    third_run->configuration()->load();
    EXPECT_EQ(third_run->configuration()->account_user(), "");
    EXPECT_EQ(third_run->configuration()->account_pass(), "");
}

TEST_F(persistence, login_stored_under_another_install_id_loads_empty)
{
    config().load();
    ASSERT_TRUE(config().save_login("player@example.org", "a long enough password"));
    {
        QSettings user(QString::fromStdString(fixture.user_settings_file().string()),
                       QSettings::IniFormat);
        // A new install id in the per-user settings makes the stored login unreadable, so it loads
        // empty rather than wrong.
        user.setValue("Computer/ID", QUuid::createUuid().toString());
    }
    const auto next_run = fixture.make_context();
    next_run->configuration()->load();
    EXPECT_EQ(next_run->configuration()->account_user(), "");
    EXPECT_EQ(next_run->configuration()->account_pass(), "");
}

TEST_F(persistence, user_ai_marker_follows_the_choice_and_the_user_ai)
{
    const auto marker = game() / "AI" / "_use_user_ai.dat";
    write_text(game() / "AI" / "USER_AI" / "AI.lua", "-- ai");
    config().load();
    // Even with the user's AI present the choice starts off until it is set.
    EXPECT_FALSE(config().use_user_ai());
    config().set_use_user_ai(true);
    ASSERT_TRUE(config().save());
    // The marker holds the folder name and a CRLF.
    EXPECT_EQ(read_text(marker), "USER_AI\r\n");

    const auto next_run = fixture.make_context();
    next_run->configuration()->load();
    EXPECT_TRUE(next_run->configuration()->use_user_ai());

    // Without the user's AI the marker goes, whatever the choice.
    fs::remove(game() / "AI" / "USER_AI" / "AI.lua");
    ASSERT_TRUE(config().save());
    EXPECT_FALSE(fs::exists(marker));
}

// With the game folder read-only the data list, which sits directly in it, gets no temporary,
// while the option and ini files have writable folders of their own.
TEST_F(persistence, data_list_temporary_that_cannot_be_made_keeps_the_other_files_saved)
{
    config().load();
    // The other files' folders are there; the game folder itself takes no new file.
    fs::create_directories(game() / "qodata");
    fs::create_directories(game() / "SaveData");
    // Read and search only: files already inside can be reached, but no new entry can be made in
    // the folder.
    fs::permissions(game(), fs::perms::owner_read | fs::perms::owner_exec);
    {
        morvek::test::without_file_privileges unprivileged;
        // A super-user could write anyway; when that cannot be set aside the permissions are put
        // back first so the temporary folder can still be removed, then the test is skipped.
        if (!unprivileged.active()) {
            fs::permissions(game(), fs::perms::owner_all);
            GTEST_SKIP() << "the super-user's file privileges cannot be set aside here";
        }
        // Save returns false when the data list fails, though the other files are written.
        EXPECT_FALSE(config().save());
    }
    fs::permissions(game(), fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(data_list()));
    EXPECT_EQ(ini().value("Version/Patch").toString(), "10");
    EXPECT_EQ(crlf_lines(read_text(option_file())), default_option_lines());
    // The problem names the file and the system's error text.
    EXPECT_EQ(config().file_problems(), std::vector<std::string>{"qlnc.dat could not be saved (Permission denied)."});
}

TEST_F(persistence, option_file_that_cannot_be_written_is_reported_and_the_rest_saved)
{
    config().load();
    // Its folder takes no new file.
    fs::create_directories(option_file().parent_path());
    // Only the option file's folder is read-only, so only the option file fails.
    fs::permissions(option_file().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    morvek::test::log_capture log;
    {
        morvek::test::without_file_privileges unprivileged;
        if (!unprivileged.active()) {
            fs::permissions(option_file().parent_path(), fs::perms::owner_all);
            GTEST_SKIP() << "the super-user's file privileges cannot be set aside here";
        }
        // Save still returns true: in these tests its result turns false only when qlnc.dat fails.
        EXPECT_TRUE(config().save());
    }
    fs::permissions(option_file().parent_path(), fs::perms::owner_all);
    // The failure goes to the log with this text as well as into file_problems.
    EXPECT_EQ(log.count("Unable to save settings: failed to create win32 object instance"), 1u);
    EXPECT_FALSE(fs::exists(option_file()));
    EXPECT_TRUE(fs::exists(data_list()));
    EXPECT_EQ(ini().value("Version/Patch").toString(), "10");
    EXPECT_EQ(config().file_problems(), std::vector<std::string>{"SaveData/OptionInfo.lua could not be saved."});
}

// Anyone who can write in the game folder can place a link where a save writes its temporary
// file; the save must write its own new file, never through the link.
class link_at_the_save_temporary : public persistence, public ::testing::WithParamInterface<const char*> {};

TEST_P(link_at_the_save_temporary, writes_nothing_through_it)
{
    const auto file = game() / GetParam();
    fs::create_directories(file.parent_path());
    const auto victim = fixture.root() / "victim.txt";
    write_text(victim, "precious");
    // The link sits at the temporary name earlier saves used and points to a file outside the game
    // folder.
    fs::create_symlink(victim, file.string() + ".save_tmp");

    config().load();
    // The result is left unchecked; the checks below are what this test is about.
    config().save();

    EXPECT_EQ(read_text(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_TRUE(fs::is_regular_file(file));
    // symlink_status sees a link even if it dangles, so this proves the link itself is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file.string() + ".save_tmp")));
    EXPECT_TRUE(config().file_problems().empty());
}

INSTANTIATE_TEST_SUITE_P(table, link_at_the_save_temporary, ::testing::Values("qlnc.dat", "SaveData/OptionInfo.lua"),
                         [](const auto& info) { return std::string(info.index == 0 ? "data_list" : "option_file"); });

// What can stand in the place of a file the launcher keeps on a user's machine: a file far larger
// than any the launcher or the client writes, too.
enum class obstacle_t { folder, fifo, oversized };

// A sparse file: its size is what counts, and it costs no disk.
constexpr std::uintmax_t oversized_bytes = std::uintmax_t{512} << 20;

struct obstacle_row {
    const char* name;
    const char* file;
    obstacle_t obstacle;
    const char* problem;
};

class file_in_the_way : public persistence, public ::testing::WithParamInterface<obstacle_row> {};

// The file is neither read nor replaced, nothing waits on a FIFO, the other files are saved and
// the user is told.
TEST_P(file_in_the_way, is_left_as_it_is_and_named)
{
    const auto& row = GetParam();
    const auto path = game() / row.file;
    fs::create_directories(path.parent_path());
    // Each obstacle stands at the file's own path: a folder with something inside it, a FIFO, or a
    // file far above any settings size.
    if (row.obstacle == obstacle_t::folder) {
        fs::create_directories(path / "inside");
    } else if (row.obstacle == obstacle_t::fifo) {
        ASSERT_TRUE(morvek::test::make_fifo(path));
    } else {
        { std::ofstream(path, std::ios::binary) << "x"; }
        // resize_file makes the file sparse, so its 512 MiB take no disk space.
        fs::resize_file(path, oversized_bytes);
    }

    bool saved = false;
    // finish_within fails the test if loading or saving hangs, such as by opening the FIFO and
    // waiting for a writer.
    morvek::test::finish_within(morvek::test::must_happen_within, "loading and saving the settings", [&] {
        config().load();
        saved = config().save();
    });
    // Only an obstacle at qlnc.dat makes the save return false.
    EXPECT_EQ(saved, std::string(row.file) != "qlnc.dat");
    if (row.obstacle == obstacle_t::oversized) {
        // The oversized file keeps its size, so it was neither truncated nor replaced.
        EXPECT_EQ(fs::file_size(path), oversized_bytes);
    } else {
        EXPECT_TRUE(row.obstacle == obstacle_t::folder ? fs::is_directory(path) : fs::is_fifo(path));
    }
    EXPECT_EQ(config().file_problems(), std::vector<std::string>{row.problem});
    // Every file other than the blocked one is saved as a regular file.
    for (const auto& other : {data_list(), option_file(), ini_file()}) {
        if (other != path) {
            EXPECT_TRUE(fs::is_regular_file(other)) << other;
        }
    }
}

// The data list is reported as not saved, while the option file and ini are reported as not read
// at load and left as they are.
INSTANTIATE_TEST_SUITE_P(
    table, file_in_the_way,
    ::testing::Values(
        obstacle_row{"data_list_folder", "qlnc.dat", obstacle_t::folder, "qlnc.dat could not be saved (Is a directory)."},
        obstacle_row{"data_list_fifo", "qlnc.dat", obstacle_t::fifo,
                     "qlnc.dat could not be saved (No such device or address)."},
        obstacle_row{"option_file_fifo", "SaveData/OptionInfo.lua", obstacle_t::fifo,
                     "SaveData/OptionInfo.lua could not be read (No such device or address). It is left as it is."},
        obstacle_row{"option_file_folder", "SaveData/OptionInfo.lua", obstacle_t::folder,
                     "SaveData/OptionInfo.lua could not be read (Is a directory). It is left as it is."},
        obstacle_row{"ini_fifo", "qodata/quilmarconfig.ini", obstacle_t::fifo,
                     "qodata/quilmarconfig.ini could not be read (No such device or address). It is left as it is."},
        obstacle_row{"ini_folder", "qodata/quilmarconfig.ini", obstacle_t::folder,
                     "qodata/quilmarconfig.ini could not be read (Is a directory). It is left as it is."},
        obstacle_row{"data_list_oversized", "qlnc.dat", obstacle_t::oversized,
                     "qlnc.dat could not be saved (File too large)."},
        obstacle_row{"option_file_oversized", "SaveData/OptionInfo.lua", obstacle_t::oversized,
                     "SaveData/OptionInfo.lua could not be read (File too large). It is left as it is."},
        obstacle_row{"ini_oversized", "qodata/quilmarconfig.ini", obstacle_t::oversized,
                     "qodata/quilmarconfig.ini could not be read (File too large). It is left as it is."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(persistence, option_file_the_user_cannot_read_is_not_replaced_by_defaults)
{
    const std::string content = option_line("WIDTH", "1920") + "\r\n" + option_line("HEIGHT", "1080") + "\r\n"
                                + option_line("Bgm_Volume", "7") + "\r\n";
    write_text(option_file(), content);
    // Write-only: the load cannot read the file, so it must not treat it as missing and replace it
    // with defaults.
    fs::permissions(option_file(), fs::perms::owner_write);
    morvek::test::without_file_privileges unprivileged;
    if (!unprivileged.active()) GTEST_SKIP() << "the super-user's file privileges cannot be set aside here";

    config().load();
    const std::vector<std::string> problem{
        "SaveData/OptionInfo.lua could not be read (Permission denied). It is left as it is."};
    EXPECT_EQ(config().file_problems(), problem);
    config().set_bgm_volume(20);
    // The save succeeds for the other files, and the unread option file is still left out, even
    // after a value changed.
    EXPECT_TRUE(config().save());
    EXPECT_EQ(config().file_problems(), problem);
    EXPECT_TRUE(fs::exists(data_list()));
    EXPECT_EQ(ini().value("Version/Patch").toString(), "10");

    // Read permission comes back so the test can confirm the file's bytes are those written at the
    // start.
    fs::permissions(option_file(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_text(option_file()), content);
}

TEST_F(persistence, login_survives_a_start_whose_install_id_cannot_be_stored)
{
    config().load();
    // A login is stored first, so the later normal start can check it survived the odd one.
    ASSERT_TRUE(config().save_login("player@example.org", "pass word"));

    // A start that finds no install id and cannot store one: a folder it may not write.
    const auto locked = fixture.root() / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    {
        morvek::test::without_file_privileges unprivileged;
        if (!unprivileged.active()) GTEST_SKIP() << "the super-user's file privileges cannot be set aside here";
        // context::create takes the launcher folder and the path of the per-user settings, here
        // inside the folder that cannot be written.
        const auto odd_start = morvek::core::context::create({fixture.launcher_directory(), locked / "user.ini"});
        auto& odd = *odd_start->configuration();
        odd.load();
        EXPECT_EQ(odd.account_user(), "");
        // save_login still returns true; the login cannot be kept, and file_problems says so with
        // the path.
        EXPECT_TRUE(odd.save_login("other@example.org", "other"));
        const std::vector<std::string> problem{"The login cannot be remembered: " + (locked / "user.ini").string()
                                               + " cannot be written."};
        EXPECT_EQ(odd.file_problems(), problem);
        EXPECT_EQ(ini().value("Version/Patch").toString(), "10") << "the other settings are saved";
    }
    fs::permissions(locked, fs::perms::owner_all);

    // A normal start afterwards still reads the login stored before the odd start.
    const auto next_run = fixture.make_context();
    next_run->configuration()->load();
    EXPECT_EQ(next_run->configuration()->account_user(), "player@example.org");
    EXPECT_EQ(next_run->configuration()->account_pass(), "pass word");
}

struct data_list_row {
    const char* name;
    std::string pack;
    configuration::theme_skin_t skin;
    configuration::effects_mod_t effects;
    std::string content;
};

class data_file_list : public persistence, public ::testing::WithParamInterface<data_list_row> {};

TEST_P(data_file_list, letters_the_lines_written)
{
    const auto& row = GetParam();
    auto& profiles = *fixture.context()->optioninfo();
    // The profile carries an argument and a pack file that the data list puts first.
    profiles.add_profile("Test", "arg", "web", "client", row.pack);
    config().load();
    config().set_theme_skin(row.skin);
    config().set_effects_mod(row.effects);
    // Selecting the profile writes the data list itself; the test reads it with no further save.
    profiles.select_profile(profiles.profiles().back());
    EXPECT_EQ(config().profile_argument(), "arg");
    EXPECT_EQ(read_text(data_list()), row.content);
}

// The classic skin leaves out qilgui.qzp, reduced_visual adds min1.qzp and
// reduced_sound_and_visual min2.qzp, and the letters run on so a pack makes the list one line
// longer.
INSTANTIATE_TEST_SUITE_P(
    table, data_file_list,
    ::testing::Values(
        data_list_row{"pack_classic_reduced_visual", "extra.qzp",
                      configuration::theme_skin_t::classic,
                      configuration::effects_mod_t::reduced_visual,
                      "[Data]\r\nA=extra.qzp\r\nB=qodata\\event.qzp\r\nC=qodata\\custom.qzp\r\n"
                      "D=qodata\\min1.qzp\r\nE=qodata\\episode.qzp\r\nF=qodata\\main.qzp\r\n"
                      "G=qodata\\world.qzp\r\nH=qodata\\pal.qzp\r\nI=data.qzp\r\n"},
        data_list_row{"classic_reduced_sound", "", configuration::theme_skin_t::classic,
                      configuration::effects_mod_t::reduced_sound_and_visual,
                      "[Data]\r\nA=qodata\\event.qzp\r\nB=qodata\\custom.qzp\r\n"
                      "C=qodata\\min2.qzp\r\nD=qodata\\episode.qzp\r\nE=qodata\\main.qzp\r\n"
                      "F=qodata\\world.qzp\r\nG=qodata\\pal.qzp\r\nH=data.qzp\r\n"},
        data_list_row{"pack_standard_skin_reduced_visual", "extra.qzp",
                      configuration::theme_skin_t::standard,
                      configuration::effects_mod_t::reduced_visual,
                      "[Data]\r\nA=extra.qzp\r\nB=qodata\\event.qzp\r\nC=qodata\\custom.qzp\r\n"
                      "D=qodata\\qilgui.qzp\r\nE=qodata\\min1.qzp\r\nF=qodata\\episode.qzp\r\n"
                      "G=qodata\\main.qzp\r\nH=qodata\\world.qzp\r\nI=qodata\\pal.qzp\r\n"
                      "J=data.qzp\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- what anyone who may write in the game folder can leave in the way of the saves ---------------

using morvek::test::all_placed;
using morvek::test::place;
using morvek::test::placed_name;
using morvek::test::placed_t;

// Loads and saves within the time bound and hands the save's result back through saved.
void load_and_save(configuration& config, bool& saved)
{
    morvek::test::finish_within(morvek::test::must_happen_within, "loading and saving the settings", [&] {
        config.load();
        saved = config.save();
    });
}

// The store of the ini kept a lock file beside it while it wrote, and waited for ever on whatever
// stood there. Whatever stands there now, the start goes on and the settings are saved.
class thing_at_the_ini_lock : public persistence, public ::testing::WithParamInterface<placed_t> {};

TEST_P(thing_at_the_ini_lock, stops_no_save)
{
    // place puts the given kind of thing at the lock path, aiming outside the game folder where it
    // points anywhere, and reports whether anything was written through it.
    const auto placed = place(GetParam(), fs::path(ini_file().string() + ".lock"), fixture.root() / "outside");
    ASSERT_TRUE(placed);
    bool saved = false;
    load_and_save(config(), saved);
    EXPECT_TRUE(saved);
    // Whatever stands at the lock, the save reports no problem.
    EXPECT_EQ(config().file_problems(), std::vector<std::string>{});
    // symlink_status checks the ini itself, so a link put in its place would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ini_file())));
    EXPECT_EQ(ini().value("Version/Patch").toString(), "10");
    EXPECT_TRUE(placed->nothing_written_through());
}

INSTANTIATE_TEST_SUITE_P(table, thing_at_the_ini_lock, ::testing::ValuesIn(all_placed),
                         [](const auto& info) { return placed_name(info.param); });

// The per-user settings that keep the install id had the same lock beside them, taken at the first
// start of a user.
class thing_at_the_install_id_lock : public persistence, public ::testing::WithParamInterface<placed_t> {};

TEST_P(thing_at_the_install_id_lock, stops_no_start_and_the_id_is_stored)
{
    // The per-user settings path is new, so this is the first start of a user and the install id
    // must be made and stored.
    const auto user_settings = fixture.root() / "first-start" / "user.ini";
    const auto placed = place(GetParam(), fs::path(user_settings.string() + ".lock"), fixture.root() / "outside");
    ASSERT_TRUE(placed);
    morvek::test::finish_within(morvek::test::must_happen_within, "the first start of a user", [&] {
        const auto first = morvek::core::context::create({fixture.launcher_directory(), user_settings});
        first->configuration()->load();
        EXPECT_EQ(first->configuration()->file_problems(), std::vector<std::string>{});
    });
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(user_settings)));
    const QSettings stored(QString::fromStdString(user_settings.string()), QSettings::IniFormat);
    // The stored install id parses as a non-null UUID.
    EXPECT_FALSE(QUuid::fromString(stored.value("Computer/ID").toString()).isNull());
    EXPECT_TRUE(placed->nothing_written_through());
}

INSTANTIATE_TEST_SUITE_P(table, thing_at_the_install_id_lock, ::testing::ValuesIn(all_placed),
                         [](const auto& info) { return placed_name(info.param); });

// The files every save writes whole, as the game folder names them.
constexpr std::array saved_settings_files{"qlnc.dat", "SaveData/OptionInfo.lua", "qodata/quilmarconfig.ini"};

// Gives each settings file a short name usable in test names.
std::string file_row_name(std::string_view file)
{
    if (file == "qlnc.dat") return "data_list";
    if (file == "SaveData/OptionInfo.lua") return "option_file";
    return "ini";
}

using file_and_thing = std::tuple<const char*, placed_t>;

std::string file_and_thing_name(const ::testing::TestParamInfo<file_and_thing>& info)
{
    // Joins the file's name and the thing's name, e.g. data_list followed by the placed thing's
    // name.
    return file_row_name(std::get<0>(info.param)) + "_" + placed_name(std::get<1>(info.param));
}

// Older saves wrote each file through one fixed name beside it; whatever stands at that name now
// is neither written through nor in the way.
class thing_at_the_old_save_name : public persistence, public ::testing::WithParamInterface<file_and_thing> {};

TEST_P(thing_at_the_old_save_name, is_not_written_through_and_the_file_is_saved)
{
    const auto file = game() / std::get<0>(GetParam());
    // The thing stands at the fixed temporary name older saves used beside the file.
    const auto placed = place(std::get<1>(GetParam()), fs::path(file.string() + ".save_tmp"), fixture.root() / "outside");
    ASSERT_TRUE(placed);
    bool saved = false;
    load_and_save(config(), saved);
    EXPECT_TRUE(saved);
    EXPECT_EQ(config().file_problems(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    // The file has content, so the save wrote it rather than only making an empty one.
    EXPECT_FALSE(read_text(file).empty());
    EXPECT_TRUE(placed->nothing_written_through());
}

INSTANTIATE_TEST_SUITE_P(table, thing_at_the_old_save_name,
                         ::testing::Combine(::testing::ValuesIn(saved_settings_files), ::testing::ValuesIn(all_placed)),
                         file_and_thing_name);

// A settings file that is a link to a file elsewhere: the save puts a regular file of its own in
// the link's place and the file elsewhere keeps its bytes.
class link_at_a_settings_file : public persistence, public ::testing::WithParamInterface<file_and_thing> {};

TEST_P(link_at_a_settings_file, gives_way_to_a_regular_file)
{
    const auto file = game() / std::get<0>(GetParam());
    // Here the link stands at the settings file's own path; only the two link kinds are tried.
    const auto placed = place(std::get<1>(GetParam()), file, fixture.root() / "outside");
    ASSERT_TRUE(placed);
    bool saved = false;
    load_and_save(config(), saved);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_FALSE(read_text(file).empty());
    EXPECT_TRUE(placed->nothing_written_through());
}

INSTANTIATE_TEST_SUITE_P(table, link_at_a_settings_file,
                         ::testing::Combine(::testing::ValuesIn(saved_settings_files),
                                            ::testing::Values(placed_t::dangling_link, placed_t::link_to_a_file)),
                         file_and_thing_name);



// --- how a save puts each file in place ----------------------------------------------------------

constexpr const char* save_child_variable = "QUILMAR_SETTINGS_SAVE_CHILD";

// Loads and saves the settings of a new game folder, as a start does; the parent test watches the
// file system calls it makes.
TEST(settings_save_child, DISABLED_load_and_save)
{
    // The variable is set only by the parent test, so this never runs alone; the DISABLED_ prefix
    // keeps it out of normal runs.
    ASSERT_FALSE(qEnvironmentVariable(save_child_variable).isEmpty());
    morvek::test::temp_context fixture;
    fixture.config().load();
    ASSERT_TRUE(fixture.config().save());
}

// One system call of a trace: its name, its text and its result.
struct traced_call {
    std::string name;
    std::string text;
    long result = -1;
};

std::vector<traced_call> read_trace(const fs::path& file)
{
    // Matches a strace line: an optional process id, the call's name, its arguments and its
    // result, e.g. 123 fsync(5) = 0; lines cut by another thread, which hold no complete call with
    // a result, do not match and are skipped.
    static const std::regex line(R"(^(?:\d+ +)?([a-z0-9_]+)\((.*)\) += (-?\d+).*$)");
    std::vector<traced_call> calls;
    std::ifstream in(file);
    for (std::string text; std::getline(in, text);) {
        std::smatch match;
        if (std::regex_match(text, match, line)) calls.push_back({match[1], match[2], std::stol(match[3])});
    }
    return calls;
}

// The quoted paths of a call's arguments, in order.
std::vector<std::string> quoted_paths(const std::string& arguments)
{
    // Takes each double-quoted argument, which is where strace prints paths.
    static const std::regex quoted(R"re("([^"]*)")re");
    std::vector<std::string> out;
    for (std::sregex_iterator it(arguments.begin(), arguments.end(), quoted), end; it != end; ++it) {
        out.push_back((*it)[1]);
    }
    return out;
}

bool is_rename(const traced_call& call)
{
    // The program may use any of the three rename calls.
    return call.name == "rename" || call.name == "renameat" || call.name == "renameat2";
}

// What the trace says of the save of file: empty when it was made under a name of its own, synced
// before it took the file's name, and the folder synced after; else what was missing.
std::string how_it_was_put_in_place(const std::vector<traced_call>& calls, const std::string& file)
{
    // Takes the first successful rename whose target ends with the file, e.g. gamedata/qlnc.dat.
    const auto renamed = std::find_if(calls.begin(), calls.end(), [&](const traced_call& call) {
        const auto paths = quoted_paths(call.text);
        return is_rename(call) && call.result == 0 && paths.size() == 2 && paths[1].ends_with(file);
    });
    if (renamed == calls.end()) return "no rename onto it";
    const auto source = quoted_paths(renamed->text)[0];
    const auto name = fs::path(file).filename().string();
    if (!std::regex_match(fs::path(source).filename().string(),
                          std::regex(std::regex_replace(name, std::regex(R"(\.)"), R"(\.)") + R"(\.save_tmp\.\d+\.[0-9a-f]+)"))) {
        return "written under the shared name " + source;
    }
    // Searches back from the rename for the latest successful open of the temporary; its result is
    // the descriptor the writes went through.
    const auto opened = std::find_if(std::make_reverse_iterator(renamed), calls.rend(), [&](const traced_call& call) {
        const auto paths = quoted_paths(call.text);
        return call.name == "openat" && call.result >= 0 && !paths.empty() && paths[0] == source;
    });
    if (opened == calls.rend()) return "its temporary was not opened";
    const auto fd = opened->result;
    // opened.base() is the call after the open in forward order, so the fsync of that descriptor
    // is looked for between the open and the rename.
    const bool synced = std::any_of(opened.base(), renamed, [&](const traced_call& call) {
        return call.name == "fsync" && call.text == std::to_string(fd) && call.result == 0;
    });
    if (!synced) return "the temporary was not synced before the rename";
    const auto folder = fs::path(source).parent_path().string();
    // After the rename, an open of the temporary's folder must be followed by a successful fsync
    // of that descriptor, so the new name itself survives a power loss.
    for (auto it = renamed; it != calls.end(); ++it) {
        const auto paths = quoted_paths(it->text);
        if (it->name != "openat" || it->result < 0 || paths.empty() || paths[0] != folder) continue;
        const auto folder_fd = std::to_string(it->result);
        if (std::any_of(it, calls.end(), [&](const traced_call& call) {
                return call.name == "fsync" && call.text == folder_fd && call.result == 0;
            })) {
            return {};
        }
    }
    return "the folder was not synced after the rename";
}

// A save cut by a power loss must find the old file or the new one, never an empty one, and two
// launchers saving at once must never rename each other's half-written files.
TEST(settings_save, each_file_is_made_under_its_own_name_synced_and_renamed_into_place)
{
    const auto strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    QTemporaryDir folder;
    const auto trace = fs::path(folder.filePath("trace").toStdString());
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    // The variable lets the disabled child test run when this program starts again under strace.
    environment.insert(save_child_variable, "1");
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -f follows every thread, -o sends the trace to a file and -e keeps only the opening, syncing
    // and renaming calls; the child runs only the disabled save test.
    child.start(strace, {"-f", "-qq", "-o", QString::fromStdString(trace.string()), "-e",
                         "trace=openat,fsync,rename,renameat,renameat2", QCoreApplication::applicationFilePath(),
                         "--gtest_filter=settings_save_child.DISABLED_load_and_save",
                         "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(morvek::test::must_happen_within_ms));
    // Twice the bound: the child is this sanitized test program started again, and strace stops
    // it at each call it traces.
    ASSERT_TRUE(child.waitForFinished(2 * morvek::test::must_happen_within_ms));
    const auto calls = read_trace(trace);
    // A failed run that wrote no calls means strace could not trace here, so the test is skipped
    // rather than failed.
    if (child.exitCode() != 0 && calls.empty()) GTEST_SKIP() << "strace cannot trace here (exit code " << child.exitCode() << ")";
    ASSERT_EQ(child.exitCode(), 0);
    // The paths are those inside the fixture's folders that the trace ends with, under gamedata.
    for (const auto* file : {"gamedata/SaveData/OptionInfo.lua", "gamedata/qlnc.dat", "gamedata/qodata/quilmarconfig.ini"}) {
        EXPECT_EQ(how_it_was_put_in_place(calls, file), "") << file;
    }
}

} // namespace
