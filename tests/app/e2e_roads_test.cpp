// The two roads from start to a running game client, walked through the real user interface.

#include "e2e_fixture.h"

#include "core/src/config/configuration.h"
#include "core/src/config/game_client.h"
#include "utils/src/file_hash.h"

#include <QFile>

#include <algorithm>
#include <fstream>

namespace {

using namespace morvek;
using namespace std::chrono_literals;
using morvek::test::e2e_test;
namespace ui = morvek::test::ui;

// Adds to the shared end-to-end fixture the two steps both roads take, an update and then a login,
// plus two readers of what the service and the disk recorded. start_and_update must run before
// log_in_as_alpha, because the login form is only reached once the run is in state_login.
class e2e_roads_test : public e2e_test {
protected:
    // Runs from the start to the login form, through an update held until its progress page has
    // been seen.
    void start_and_update()
    {
        // The first block is answered only when the test lets it go, so the update cannot end
        // before then.
        ASSERT_TRUE(service->set_patch_switch("block", {{"delay_ms", test::held_past_the_bound_ms}, {"times", 1}}));
        // The switch is set before start() so the very first block request already meets it; if it
        // were set afterwards, the update could end before the progress page is checked.
        start();
        ASSERT_TRUE(ui::wait_until([&] { return ui::shows_text(window(), "Client update"); }))
            << "no progress page; " << screen();
        // The snapshot is sure to show the progress page, because the held block keeps the update
        // from ending until release_waits below.
        snapshot("demo_update_progress");
        // Lets the held block through; only then can the update finish and the machine move on to
        // the login state.
        ASSERT_TRUE(service->release_waits());
        ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state() << "; " << screen();
        // Clears the switches so nothing set for the update reaches the login and token requests
        // that follow.
        ASSERT_TRUE(service->clear_switches());
    }

    // Precondition: the run is in state_login, as start_and_update leaves it. On return the run is
    // in the account list.
    void log_in_as_alpha()
    {
        ASSERT_TRUE(ui::type_into(window(), "Master Account E-Mail", "alpha@example.test"));
        ASSERT_TRUE(ui::type_into(window(), "Master Account Password", "alpha-pass"));
        ASSERT_TRUE(ui::click(window(), "Log in"));
        ASSERT_TRUE(wait_for_state("state_account_list")) << "stuck in " << state() << "; " << screen();
    }

    // Walks the api journal from newest to oldest, so when several requests share a kind, the
    // latest one wins.
    nlohmann::json last_api_request(const std::string& kind)
    {
        const auto journal = service->journal("api");
        for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
            if ((*it).value("kind", std::string()) == kind) return *it;
        }
        // An empty object rather than null: the callers' .value(...) lookups then return their
        // defaults and the expectations fail, where value() on a null json would throw.
        return nlohmann::json::object();
    }

    // Reads the whole file, or gives an empty array when it cannot be opened, so a missing file
    // fails a comparison rather than throwing.
    static QByteArray read(const std::filesystem::path& file)
    {
        QFile in(QString::fromStdString(file.string()));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
};

TEST_F(e2e_roads_test, master_account_road_from_patch_to_game)
{
    ASSERT_NO_FATAL_FAILURE(start_and_update());

    // Patch information: the service's notice and the servers' states are on the panels.
    EXPECT_TRUE(ui::shows_text(window(), "Welcome to the Quilmar local demo service.")) << screen();
    snapshot("demo_login");
    // The update brought the published files, block by block.
    const auto source = QString::fromStdString(service_dir->filePath("source-game").toStdString());
    // Compares each downloaded game file byte for byte with the published copy under the service's
    // source-game/gamedata folder.
    for (const auto* file : {"data.qzp", "qodata/custom.qzp", "qodata/skin.qzp"}) {
        EXPECT_EQ(read(game_directory() / file), read(std::filesystem::path(source.toStdString()) / "gamedata" / file))
            << file;
    }
    const auto patch_requests = service->journal("patch");
    const auto blocks = std::count_if(patch_requests.begin(), patch_requests.end(),
                                      [](const auto& r) { return r.value("kind", std::string()) == "block"; });
    // EXPECT_GE rather than equality: extra block requests in the journal still pass, and only
    // fewer than 4 + 2 + 2 + 1 = 9 fails.
    EXPECT_GE(blocks, 9) << "4 + 2 + 2 game blocks and the launcher-data block";
    EXPECT_TRUE(std::filesystem::exists(game_directory() / "quilmar-client.qldb"));
    ASSERT_TRUE(ui::select_tab(window(), "Detailed Patch Info"));
    EXPECT_TRUE(ui::shows_text(window(), "Ok - Up to date")) << screen();

    ASSERT_NO_FATAL_FAILURE(log_in_as_alpha());
    // The account and character lists of the master account.
    ASSERT_TRUE(ui::select_tab(window(), "Game Account List"));
    EXPECT_TRUE(ui::click_cell(window(), "alpha02", false));
    // Only alpha01 is asserted, because it is the account the test plays below. A missing alpha02
    // is reported without stopping the test.
    ASSERT_TRUE(ui::click_cell(window(), "alpha01", false));
    ASSERT_TRUE(ui::select_tab(window(), "Character List"));
    EXPECT_TRUE(ui::click_cell(window(), "Aldric", false));
    // fromUtf8 keeps the accented name intact when it is matched against the table cell.
    EXPECT_TRUE(ui::click_cell(window(), QString::fromUtf8("Élodie"), false));
    snapshot("demo_character_list");

    // Play the game account: a master token, then the game client in the game folder.
    ASSERT_TRUE(ui::select_tab(window(), "Game Account List"));
    ASSERT_TRUE(ui::click_cell(window(), "alpha01", false));
    snapshot("demo_account_list");
    // run_until_quit does the click and then runs the event loop until the program quits. It
    // returns the exit code, or nothing if the program did not end in time.
    const auto code = run_until_quit([&] { ui::click(window(), "Play"); });
    ASSERT_TRUE(code.has_value()) << "the program did not end; stuck in " << state() << "; " << screen();
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(controller->machine()->isRunning());

    // The service journals each token request with its path, any errors, the decrypted form and
    // what it issued. The issued token must reappear in the client's arguments below.
    const auto token = last_api_request("token");
    EXPECT_EQ(token.value("path", std::string()), "/launcher/token/master/");
    EXPECT_EQ(token.value("errors", nlohmann::json::array()), nlohmann::json::array()) << token.dump();
    EXPECT_EQ(token["decrypted"].value("g_id", std::string()), "02000001alpha01");
    const auto issued = token.value("issued", nlohmann::json::object());
    ASSERT_TRUE(issued.contains("token")) << token.dump();

    const auto starts = standin_starts();
    ASSERT_EQ(starts.size(), 1u) << starts.dump();
    const auto& start = starts[0];
    EXPECT_EQ(std::filesystem::path(start.value("program_path", std::string())).filename(),
              core::game_client::executable_name());
    // canonical() on both sides, so the two paths are compared as the same folder even if they are
    // spelled differently.
    EXPECT_EQ(std::filesystem::canonical(start.value("cwd", std::string())),
              std::filesystem::canonical(game_directory()));
    // Argument order: "-t:" followed by the token, then the account name, then each configured
    // client argument in turn. For example, token "abc" gives ["-t:abc", "alpha01", ...].
    nlohmann::json expected = nlohmann::json::array({"-t:" + issued.value("token", std::string()), "alpha01"});
    for (const auto& argument : config().client_arguments()) expected.push_back(argument);
    EXPECT_EQ(start["args"], expected);
    // The client's folders were prepared before its start.
    EXPECT_TRUE(std::filesystem::is_directory(game_directory() / "SaveData"));
    EXPECT_TRUE(std::filesystem::is_directory(game_directory() / "AI/USER_AI"));
}

// The guest road still logs in as alpha first; the Guest Access tab then uses beta01's game
// credentials and the game-token path instead of the master one.
TEST_F(e2e_roads_test, guest_access_road_starts_the_client_in_game_mode)
{
    ASSERT_NO_FATAL_FAILURE(start_and_update());
    ASSERT_NO_FATAL_FAILURE(log_in_as_alpha());

    ASSERT_TRUE(ui::select_tab(window(), "Guest Access"));
    ASSERT_TRUE(ui::type_into(window(), "Game Username", "beta01"));
    ASSERT_TRUE(ui::type_into(window(), "Game Password", "beta01-pass"));
    const auto code = run_until_quit([&] { ui::click(window(), "Guest Login"); });
    ASSERT_TRUE(code.has_value()) << "the program did not end; stuck in " << state() << "; " << screen();
    EXPECT_EQ(*code, 0);

    const auto token = last_api_request("token");
    EXPECT_EQ(token.value("path", std::string()), "/launcher/token/game/");
    EXPECT_EQ(token.value("errors", nlohmann::json::array()), nlohmann::json::array()) << token.dump();
    std::vector<std::string> form_names;
    std::string plain_name;
    // The form is journaled as [name, value] pairs. Their names are collected in order, and the
    // plain value of g_id is kept.
    for (const auto& item : token["form"]) {
        form_names.push_back(item[0].get<std::string>());
        if (item[0] == "g_id") plain_name = item[1].get<std::string>();
    }
    // The expected names are listed in the order the journal is expected to hold them; any other
    // order fails.
    EXPECT_EQ(form_names, (std::vector<std::string>{"d_cs", "e_cs", "g_id", "g_pw", "u_ck"}));
    EXPECT_EQ(plain_name, "beta01") << "the guest account's name travels as it is";
    // The password is checked only in the decrypted view, since g_id is the one field asserted to
    // travel as typed.
    EXPECT_EQ(token["decrypted"].value("g_pw", std::string()), "beta01-pass");
    // The client executable's fingerprint is of the file as it was at the request.
    const auto fingerprint = token["decrypted"]["fingerprints"].value("e_cs", nlohmann::json::object());
    // The executable is hashed again now. It is not touched between the request and this line, so
    // its size and SHA-1 must match the fingerprint sent.
    const auto hash = utils::compute_file_hash(game_directory() / core::game_client::executable_name());
    EXPECT_EQ(fingerprint.value("size", -1), static_cast<int>(hash.size));
    EXPECT_EQ(fingerprint.value("sha1", std::string()), hash.digest.toHex().toStdString());

    const auto starts = standin_starts();
    ASSERT_EQ(starts.size(), 1u) << starts.dump();
    // Asserted first so the indexing below stays within the array.
    ASSERT_GE(starts[0]["args"].size(), 2u);
    EXPECT_EQ(starts[0]["args"][0], "-t:" + token["issued"].value("token", std::string()));
    EXPECT_EQ(starts[0]["args"][1], "beta01");
}

} // namespace
