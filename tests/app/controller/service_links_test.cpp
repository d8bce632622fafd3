/*
 * Tests the helpers that build what the launcher opens: web pages on a given host, control-panel
 * addresses on the host from QUILMAR_WEB_HOST, file: URLs for folders, folders below the game
 * directory, the companion AI configuration program, and lies_inside's path test. Table cases use
 * TestWithParam rows whose name field becomes the test name. The companion program tests build
 * symlinks between the game's AI folders and to a second temporary folder, and expect any path
 * that resolves outside the AI folders to be refused and logged.
 */
#include "app/src/controller/service_links.h"

#include "core/src/config/configuration.h"
#include "support/log_capture.h"
#include "support/temp_context.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace links = morvek::app::links;

struct web_page_row {
    const char* name;
    std::string host;
    std::string page;
    // Rows with an empty expected string require an invalid QUrl, so no link opens at all.
    QString expected; // empty: no address
};

class web_page_test : public ::testing::TestWithParam<web_page_row> {};

TEST_P(web_page_test, builds_the_link_page_on_the_profile_host)
{
    const auto& row = GetParam();
    const auto url = links::web_page(row.host, row.page);
    if (row.expected.isEmpty()) {
        EXPECT_FALSE(url.isValid()) << url.toString().toStdString();
    } else {
        EXPECT_EQ(url.toString(), row.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    links, web_page_test,
    ::testing::Values(
        web_page_row{"host_with_port", "127.0.0.1:4433", "faq", "https://127.0.0.1:4433/launcher/link/faq"},
        web_page_row{"plain_host", "www.quilmar.test", "serverinfo", "https://www.quilmar.test/launcher/link/serverinfo"},
        web_page_row{"create_account", "www.quilmar.test", "gcreate", "https://www.quilmar.test/launcher/link/gcreate"},
        web_page_row{"empty_host", "", "tos", ""},
        web_page_row{"host_carrying_a_path", "evil.test/phish?x=", "help", ""},
        web_page_row{"host_carrying_credentials", "user:pw@evil.test", "help", ""},
        web_page_row{"host_carrying_a_fragment", "evil.test#", "help", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class control_panel_test : public ::testing::Test {
protected:
    // Set before each test and removed after it, so no other test sees this host.
    void SetUp() override { qputenv("QUILMAR_WEB_HOST", "127.0.0.1:5555"); }
    void TearDown() override { qunsetenv("QUILMAR_WEB_HOST"); }
};

TEST_F(control_panel_test, puts_the_id_at_its_natural_width)
{
    EXPECT_EQ(links::account_control_panel(42).toString(), "https://127.0.0.1:5555/account/view/?id=42");
    EXPECT_EQ(links::character_control_panel(150001).toString(),
              "https://127.0.0.1:5555/character/view/?id=150001");
    // Zero is still printed, and ids carry no padding.
    EXPECT_EQ(links::account_control_panel(0).query(), "id=0");
}

struct folder_row {
    const char* name;
    const char* sub_folder; // below a temporary folder
};

class folder_url_test : public ::testing::TestWithParam<folder_row> {};

// Text pasted into "file:///" gave four slashes before an absolute path and cut names at "#" or
// "?"; the address must lead back to exactly the folder.
TEST_P(folder_url_test, leads_back_to_the_same_folder)
{
    QTemporaryDir dir;
    // u8path reads the row's text as UTF-8, so the accented folder name is one path element; the
    // folder need not exist.
    const auto path = fs::path(dir.path().toStdString()) / fs::u8path(GetParam().sub_folder);
    const auto url = links::folder(path);
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "file");
    EXPECT_TRUE(url.toString().startsWith("file:///")) << url.toString().toStdString();
    // Exactly three slashes before an absolute path, not four.
    EXPECT_FALSE(url.toString().startsWith("file:////")) << url.toString().toStdString();
    // The round trip through toLocalFile must give back the same path, so '#', '?' and '%' are
    // escaped instead of read as fragment, query or escape.
    EXPECT_EQ(fs::path(url.toLocalFile().toStdString()), path);
}

INSTANTIATE_TEST_SUITE_P(
    links, folder_url_test,
    ::testing::Values(folder_row{"plain", "gamedata/Replay"},
                      folder_row{"space", "my games/gamedata"},
                      folder_row{"hash", "clan #1/gamedata"},
                      folder_row{"question_mark", "why?/gamedata"},
                      folder_row{"percent", "100%/gamedata"},
                      folder_row{"non_ascii", "Jeux vidéo/gamedata"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(game_folder, is_the_game_directory_or_a_folder_below_it)
{
    morvek::test::temp_context fixture;
    EXPECT_EQ(links::game_folder(fixture.config(), "AI/USER_AI"), fixture.game_directory() / "AI/USER_AI");
    // An empty name gives the game directory itself, and the file URL keeps its trailing
    // separator.
    EXPECT_EQ(links::folder(links::game_folder(fixture.config(), "")).toLocalFile().toStdString(),
              (fixture.game_directory() / "").string());
}

// The companion AI program: found by the configuration's search, started only from inside the
// game's AI folders.
class companion_program_test : public ::testing::Test {
protected:
    fs::path game() const { return fixture_.game_directory(); }

    static void touch(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        // The content does not matter; the file only has to exist.
        std::ofstream(file) << "#!/bin/sh\n";
    }

    morvek::test::temp_context fixture_;
    // A second temporary folder, outside the game directory, that links point to in the tests that
    // must refuse them.
    QTemporaryDir outside_;
    // Initialized after outside_ because members initialize in declaration order.
    fs::path outside_path_{outside_.path().toStdString()};
};

TEST_F(companion_program_test, starts_the_program_in_the_default_ai_folder)
{
    touch(game() / "AI/quilmar/config.exe");
    EXPECT_EQ(links::companion_config_program(fixture_.config()), game() / "AI/quilmar/config.exe");
}

TEST_F(companion_program_test, starts_an_executable_found_by_the_search)
{
    // A program name other than config.exe is still found by the configuration's search.
    touch(game() / "AI/quilmar/AIConfigurator.exe");
    EXPECT_EQ(links::companion_config_program(fixture_.config()),
              game() / "AI/quilmar/AIConfigurator.exe");
}

TEST_F(companion_program_test, finds_nothing_in_an_empty_folder)
{
    fs::create_directories(game() / "AI/quilmar");
    EXPECT_EQ(links::companion_config_program(fixture_.config()), std::nullopt);
}

TEST_F(companion_program_test, refuses_a_link_to_a_program_elsewhere)
{
    touch(outside_path_ / "payload.sh");
    fs::create_directories(game() / "AI/quilmar");
    // The link sits in the AI folder but its target is outside, so it is refused after being
    // resolved.
    fs::create_symlink(outside_path_ / "payload.sh", game() / "AI/quilmar/config.exe");
    morvek::test::log_capture log;

    EXPECT_EQ(links::companion_config_program(fixture_.config()), std::nullopt);
    EXPECT_TRUE(log.contains("leads outside the AI folders"));
}

TEST_F(companion_program_test, refuses_a_user_ai_folder_that_links_elsewhere)
{
    touch(outside_path_ / "AI.lua");
    touch(outside_path_ / "config.exe");
    fs::create_directories(game() / "AI");
    fs::create_directory_symlink(outside_path_, game() / "AI/USER_AI");
    fixture_.config().set_use_user_ai(true);
    ASSERT_EQ(fixture_.config().companion_ai_directory(), game() / "AI/USER_AI");
    // These assertions show the configuration alone would accept the program, so the nullopt below
    // comes from companion_config_program's own check.
    ASSERT_TRUE(fixture_.config().find_companion_config_program().has_value());

    EXPECT_EQ(links::companion_config_program(fixture_.config()), std::nullopt);
}

TEST_F(companion_program_test, refuses_an_ai_folder_that_itself_links_elsewhere)
{
    touch(outside_path_ / "quilmar/config.exe");
    // The whole AI folder is a link to the outside folder.
    fs::create_directory_symlink(outside_path_, game() / "AI");
    ASSERT_TRUE(fixture_.config().find_companion_config_program().has_value());
    morvek::test::log_capture log;

    EXPECT_EQ(links::companion_config_program(fixture_.config()), std::nullopt);
    EXPECT_TRUE(log.contains("leads outside the AI folders"));
}

TEST_F(companion_program_test, accepts_a_link_between_the_ai_folders)
{
    touch(game() / "AI/quilmar/config.exe");
    touch(game() / "AI/USER_AI/AI.lua");
    // Both ends lie inside the game's AI folders; the result is the link's own path, not its
    // target.
    fs::create_symlink(game() / "AI/quilmar/config.exe", game() / "AI/USER_AI/config.exe");
    fixture_.config().set_use_user_ai(true);

    EXPECT_EQ(links::companion_config_program(fixture_.config()), game() / "AI/USER_AI/config.exe");
}

struct inside_row {
    const char* name;
    const char* file;   // relative to the root; "" for the root itself
    const char* folder; // relative to the root
    bool inside;
};

class lies_inside_test : public ::testing::TestWithParam<inside_row> {};

TEST_P(lies_inside_test, compares_whole_path_elements)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    // "AI-evil" and "AI.exe" start with the same letters as "AI", so a plain string prefix test
    // would wrongly count them as inside.
    for (const auto* file : {"AI/quilmar/config.exe", "AI-evil/config.exe", "AI.exe"}) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << "x";
    }
    const auto& row = GetParam();
    EXPECT_EQ(links::lies_inside(root / row.file, root / row.folder), row.inside);
}

INSTANTIATE_TEST_SUITE_P(
    links, lies_inside_test,
    ::testing::Values(inside_row{"nested_file", "AI/quilmar/config.exe", "AI", true},
                      inside_row{"sibling_with_common_prefix", "AI-evil/config.exe", "AI", false},
                      inside_row{"file_named_like_the_folder", "AI.exe", "AI", false},
                      inside_row{"dot_dot_out", "AI/quilmar/../../AI.exe", "AI", false},
                      inside_row{"missing_file", "AI/quilmar/none.exe", "AI", false},
                      inside_row{"folder_itself", "AI/quilmar", "AI", false},
                      inside_row{"missing_folder", "AI/quilmar/config.exe", "none", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
