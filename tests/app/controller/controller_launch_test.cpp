// What the controller sends for a game token and what it starts: the token requests as the local
// service reads them, the game client and its replay viewer (stand-ins that record how they were
// started), and the launcher's restart after a self-update.

#include "controller_fixture.h"

#include "core/src/account/account_list.h"
#include "core/src/config/configuration.h"
#include "core/src/config/game_client.h"
#include "core/src/config/optioninfo.h"
#include "core/src/crypto/session_crypto.h"
#include "core/src/update/updater.h"
#include "support/log_capture.h"
#include "support/running_programs.h"
#include "support/watched_starts.h"
#include "utils/src/file_hash.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using morvek::test::shown_message;
using nlohmann::json;

QString qpath(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

std::string sha1_hex(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex().toStdString();
}

// The names of a journal record's form items, in the order they came.
std::vector<std::string> form_keys(const json& record)
{
    std::vector<std::string> keys;
    for (const auto& item : record["form"]) keys.push_back(item[0]);
    return keys;
}

std::string form_value(const json& record, const std::string& key)
{
    for (const auto& item : record["form"]) {
        if (item[0] == key) return item[1];
    }
    return {};
}

class controller_launch : public morvek::test::controller_test {
protected:
    void SetUp() override
    {
        controller_test::SetUp();
        ASSERT_TRUE(records_dir.isValid());
        record_file = records_dir.filePath("standin.jsonl");
        release_file = records_dir.filePath("release");
        qputenv("QUILMAR_STANDIN_RECORD", record_file.toUtf8());
        qputenv("QUILMAR_STANDIN_RELEASE", release_file.toUtf8());
        qputenv("QUILMAR_STANDIN_LINGER_MS", morvek::test::standin_linger_until_released);
    }

    void TearDown() override
    {
        // Lets every stand-in still waiting go.
        write_file(release_file, "go");
        controller_test::TearDown();
        // The next test starts from the launcher version the service announced before.
        if (new_launcher_placed) service->set_client_version({{"launcher_ver", {5, 0, 10}}});
        qunsetenv("QUILMAR_STANDIN_RECORD");
        qunsetenv("QUILMAR_STANDIN_RELEASE");
        qunsetenv("QUILMAR_STANDIN_LINGER_MS");
    }

    // The service offers the stand-in as launcher 5.0.11, and the controller's update replaces its
    // launcher file with it and starts it: a new launcher that says nothing and runs until let go.
    void offer_silent_new_launcher()
    {
        const auto launcher = setup.launcher_directory() / "Quilmar-Launcher";
        QString error;
        ASSERT_TRUE(morvek::test::install_standin(qpath(setup.launcher_directory()), "Quilmar-Launcher", &error))
            << error.toStdString();
        QFile standin(qpath(launcher));
        ASSERT_TRUE(standin.open(QIODevice::ReadOnly));
        const QByteArray new_launcher = standin.readAll() + "\n# 5.0.11\n";
        standin.close();
        const auto placed = service->place_launcher(new_launcher, 5, 0, 11);
        ASSERT_TRUE(placed.value("ok", false)) << placed.dump();
        new_launcher_placed = true;
        controller->updater()->set_launcher_executable(launcher);
        controller->set_restart_arguments({});
    }

    void install_client()
    {
        QString error;
        ASSERT_TRUE(morvek::test::install_standin(qpath(game_directory()),
                                                  QString::fromStdString(morvek::core::game_client::executable_name()),
                                                  &error))
            << error.toStdString();
    }

    // Plays a game account and waits for the request as the service read it. The reply is held
    // back, so the run stays in the token state.
    json held_token_request(const std::function<void()>& play)
    {
        EXPECT_TRUE(service->set_api_switch("token", {{"hang", true}}));
        EXPECT_TRUE(service->clear_journal());
        play();
        EXPECT_TRUE(wait_for_api_requests(1));
        const auto journal = service->journal("api");
        EXPECT_EQ(journal.size(), 1u);
        return journal.empty() ? json{} : journal[0];
    }

    std::string install_id() const
    {
        return controller->context()->configuration()->computer_id().toString(QUuid::WithBraces).toStdString();
    }

    std::vector<std::string> client_arguments() const
    {
        return controller->context()->configuration()->client_arguments();
    }

    QTemporaryDir records_dir;
    QString record_file;
    QString release_file;
    bool new_launcher_placed = false;
};

// --- token requests -------------------------------------------------------------------------------

TEST_F(controller_launch, master_token_request_sends_the_encrypted_form_with_fresh_fingerprints)
{
    ASSERT_NO_FATAL_FAILURE(start_to_account_list());
    const QByteArray custom_first = "custom pack, first";
    const QByteArray client = "client program";
    ASSERT_TRUE(write_file(qpath(game_directory() / "qodata/custom.qzp"), custom_first));
    ASSERT_TRUE(write_file(qpath(game_directory() / "Qgame.exe"), client));

    auto record = held_token_request([&] { controller->context()->account_list()->play_account(2000001); });
    EXPECT_EQ(state(), "state_req_token_master");
    EXPECT_EQ(record["errors"], json::array()) << record.dump(2);
    EXPECT_EQ(record["method"], "POST");
    EXPECT_EQ(record["path"], "/launcher/token/master/");
    EXPECT_EQ(form_keys(record), (std::vector<std::string>{"d_cs", "e_cs", "g_id", "u_ck"}));
    EXPECT_EQ(record["decrypted"]["g_id"], "02000001alpha01");
    EXPECT_EQ(record["decrypted"]["u_ck"], install_id());
    EXPECT_EQ(record["decrypted"]["fingerprints"]["d_cs"]["sha1"], sha1_hex(custom_first));
    EXPECT_EQ(record["decrypted"]["fingerprints"]["d_cs"]["size"], custom_first.size());
    EXPECT_EQ(record["decrypted"]["fingerprints"]["e_cs"]["sha1"], sha1_hex(client));
    EXPECT_EQ(record["decrypted"]["d_cs"], morvek::utils::file_fingerprint(controller->custom_hash()));
    EXPECT_EQ(record["decrypted"]["e_cs"], morvek::utils::file_fingerprint(controller->executable_hash()));
    EXPECT_FALSE(controller->panels().account_stack->isEnabled());

    // The files change between two requests: the second carries them as they are now.
    const QByteArray custom_second = "custom pack, second and longer";
    ASSERT_TRUE(write_file(qpath(game_directory() / "qodata/custom.qzp"), custom_second));
    ASSERT_TRUE(QFile::remove(qpath(game_directory() / "Qgame.exe")));

    record = held_token_request([&] { controller->request_token_master("alpha01", 2000001); });
    EXPECT_EQ(record["errors"], json::array()) << record.dump(2);
    EXPECT_EQ(record["decrypted"]["fingerprints"]["d_cs"]["sha1"], sha1_hex(custom_second));
    EXPECT_EQ(record["decrypted"]["e_cs"], "") << "a missing file sends an empty fingerprint";
    EXPECT_EQ(controller->executable_hash().state, morvek::utils::file_hash::not_read);
    EXPECT_EQ(controller->custom_hash().size, static_cast<std::uint32_t>(custom_second.size()));
}

TEST_F(controller_launch, master_token_account_id_is_padded_to_eight_digits_and_never_cut)
{
    ASSERT_NO_FATAL_FAILURE(start_to_account_list());
    const auto crypto_of = [this] { return controller->context()->configuration()->crypto(); };

    auto record = held_token_request([&] { Q_EMIT controller->fsm_req_token_master("ab12", 42); });
    EXPECT_EQ(record["decrypted"]["g_id"], "00000042ab12");
    // The server read what we encrypted with the session key, and we read it back the same way.
    EXPECT_EQ(crypto_of()->decrypt_session(form_value(record, "g_id")), "00000042ab12");

    // A longer id goes out whole.
    ASSERT_TRUE(service->clear_journal());
    controller->request_token_master("ab12", 123456789);
    ASSERT_TRUE(wait_for_api_requests(1));
    EXPECT_EQ(service->journal("api")[0]["decrypted"]["g_id"], "123456789ab12");
}

TEST_F(controller_launch, guest_token_request_sends_the_name_plain_and_the_password_encrypted)
{
    ASSERT_NO_FATAL_FAILURE(start_to_account_list());
    ASSERT_TRUE(write_file(qpath(game_directory() / "qodata/custom.qzp"), "custom"));

    const auto record = held_token_request([&] { Q_EMIT controller->fsm_req_token_guest("beta01", "beta01-pass"); });
    EXPECT_EQ(state(), "state_req_token_guest");
    EXPECT_EQ(record["errors"], json::array()) << record.dump(2);
    EXPECT_EQ(record["path"], "/launcher/token/game/");
    EXPECT_EQ(form_keys(record), (std::vector<std::string>{"d_cs", "e_cs", "g_id", "g_pw", "u_ck"}));
    EXPECT_EQ(form_value(record, "g_id"), "beta01");
    EXPECT_NE(form_value(record, "g_pw"), "beta01-pass");
    EXPECT_EQ(record["decrypted"]["g_pw"], "beta01-pass");
    EXPECT_EQ(record["decrypted"]["u_ck"], install_id());
    EXPECT_EQ(record["decrypted"]["fingerprints"]["d_cs"]["sha1"], sha1_hex("custom"));
}

// --- game start -----------------------------------------------------------------------------------

TEST_F(controller_launch, a_token_ends_the_run_and_starts_the_client_which_outlives_the_launcher)
{
    ASSERT_NO_FATAL_FAILURE(install_client());
    morvek::test::log_capture logs;
    ASSERT_NO_FATAL_FAILURE(start_to_account_list());
    const auto session_id = controller->context()->configuration()->crypto()->session_id();
    ASSERT_TRUE(service->clear_journal());
    controller->context()->account_list()->play_account(2000001);
    ASSERT_TRUE(wait_until_finished()) << "stuck in " << state();

    const auto records = morvek::test::wait_for_standin_records(record_file, 1);
    ASSERT_EQ(records.size(), 1u) << records.dump(2);
    const auto& start = records[0];
    const auto token = service->journal("api")[0]["issued"]["token"].get<std::string>();
    ASSERT_EQ(token.size(), 40u);
    std::vector<std::string> expected{"-t:" + token, "alpha01"};
    for (const auto& argument : client_arguments()) expected.push_back(argument);
    EXPECT_EQ(start["args"].get<std::vector<std::string>>(), expected);
    EXPECT_EQ(fs::canonical(start["cwd"].get<std::string>()), fs::canonical(game_directory()));
    for (const auto folder : morvek::core::game_client::folders) {
        EXPECT_TRUE(fs::is_directory(game_directory() / folder)) << folder;
    }

    // The launcher goes; the client stays until it is let go.
    const auto pid = start["pid"].get<int>();
    controller.reset();
    EXPECT_EQ(::kill(pid, 0), 0) << "the client still runs";
    EXPECT_EQ(morvek::test::read_standin_records(record_file).size(), 1u);
    ASSERT_TRUE(write_file(release_file, "go"));
    const auto ended = morvek::test::wait_for_standin_records(record_file, 1, "end");
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1]["released"], true);

    // Neither the token, the session nor the client's command line reached the log.
    ASSERT_FALSE(logs.lines().empty());
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(session_id), std::string::npos) << line;
        EXPECT_EQ(line.find("sess="), std::string::npos) << line;
        EXPECT_EQ(line.find("-t:"), std::string::npos) << line;
        EXPECT_EQ(line.find("alpha-pass"), std::string::npos) << line;
    }
}

// The token came, but the client is not there or cannot be run: the launcher stays open on the
// account list, says why and logs it.
struct unstartable_client_row {
    const char* name;
    std::function<void(const fs::path& client)> spoil;
    const char* reason;
};

std::ostream& operator<<(std::ostream& out, const unstartable_client_row& row)
{
    return out << row.name;
}

class controller_unstartable_client : public controller_launch,
                                      public ::testing::WithParamInterface<unstartable_client_row> {};

TEST_P(controller_unstartable_client, says_why_and_keeps_the_launcher_open)
{
    const auto& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(install_client());
    const auto client = game_directory() / morvek::core::game_client::executable_name();
    row.spoil(client);
    morvek::test::log_capture logs;
    ASSERT_NO_FATAL_FAILURE(start_to_account_list());
    ASSERT_TRUE(service->clear_journal());

    controller->context()->account_list()->play_account(2000001);
    const auto reason = client.string() + row.reason;
    const std::string text = "The game could not be started.\n\n" + reason +
                             "\n\nPlease check the game's installation and press Play again.";
    EXPECT_TRUE(wait_for_message({"Error", text, {"Ok"}})) << message().value_or(shown_message{});
    EXPECT_EQ(state(), "state_account_list") << "ready to play again";
    EXPECT_FALSE(finished) << "the launcher stays open";
    EXPECT_TRUE(controller->panels().account_stack->isEnabled());
    EXPECT_EQ(logs.count("The game could not be started: " + reason), 1u);
    ASSERT_EQ(api_requests(), std::vector<std::string>{"token"}) << "one token was asked for";
    const auto token = service->journal("api")[0]["issued"]["token"].get<std::string>();
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
    ASSERT_TRUE(morvek::test::wait_until_none_runs_from(qpath(game_directory())));
    EXPECT_TRUE(morvek::test::read_standin_records(record_file).empty());

    // Mended, Play starts it.
    ASSERT_TRUE(click("Ok"));
    ASSERT_NO_FATAL_FAILURE(install_client());
    controller->context()->account_list()->play_account(2000001);
    ASSERT_TRUE(wait_until_finished()) << "stuck in " << state();
    EXPECT_EQ(morvek::test::wait_for_standin_records(record_file, 1).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    rows, controller_unstartable_client,
    ::testing::Values(
        unstartable_client_row{"missing", [](const fs::path& client) { fs::remove(client); }, " does not exist."},
        unstartable_client_row{
            "not_executable",
            [](const fs::path& client) { fs::permissions(client, fs::perms::owner_read | fs::perms::owner_write); },
            " is not executable."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(controller_launch, game_start_needs_a_user_id_and_a_token)
{
    ASSERT_NO_FATAL_FAILURE(install_client());
    morvek::test::log_capture logs;
    controller->context()->configuration()->load();
    const auto& profiles = controller->context()->optioninfo()->profiles();
    ASSERT_FALSE(profiles.empty());
    controller->context()->optioninfo()->select_profile(profiles.front());

    controller->start_game("", "a-token");
    controller->start_game("alpha01", "");
    EXPECT_EQ(logs.count("Missing username or token"), 2u);

    // With both, it starts; the check is what stood in the way.
    controller->start_game("alpha01", "a-token");
    const auto records = morvek::test::wait_for_standin_records(record_file, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["args"][0], "-t:a-token");
}

TEST_F(controller_launch, without_a_server_profile_nothing_starts)
{
    ASSERT_NO_FATAL_FAILURE(install_client());
    ASSERT_TRUE(controller->context()->optioninfo()->current_profile().expired());
    EXPECT_FALSE(controller->start_game("alpha01", "a-token"));
    controller->run_replay();
    ASSERT_TRUE(morvek::test::wait_until_none_runs_from(qpath(game_directory())));
    EXPECT_EQ(morvek::test::read_standin_records(record_file).size(), 0u);
}

TEST_F(controller_launch, replay_starts_the_viewer_and_ends_the_run)
{
    ASSERT_NO_FATAL_FAILURE(install_client());
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    Q_EMIT controller->panels().options->do_run_replay();
    EXPECT_TRUE(wait_until_finished());

    const auto records = morvek::test::wait_for_standin_records(record_file, 1);
    ASSERT_EQ(records.size(), 1u);
    std::vector<std::string> expected{"-Replay"};
    for (const auto& argument : client_arguments()) expected.push_back(argument);
    EXPECT_EQ(records[0]["args"].get<std::vector<std::string>>(), expected);
    EXPECT_EQ(fs::canonical(records[0]["cwd"].get<std::string>()), fs::canonical(game_directory()));
}

TEST_F(controller_launch, replay_ends_the_run_even_when_the_viewer_cannot_start)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    ASSERT_FALSE(fs::exists(game_directory() / "Qgame.exe"));
    controller->run_replay();
    EXPECT_TRUE(wait_until_finished());
}

// --- restart after a self-update ------------------------------------------------------------------

// A new launcher on the patch server: the update swaps the launcher's file for it and starts it
// with the next restart count. The new "launcher" is the stand-in, so its start is on record.
TEST_F(controller_launch, a_self_update_restarts_the_new_launcher_and_ends_the_run)
{
    ASSERT_NO_FATAL_FAILURE(offer_silent_new_launcher());
    // The file that runs now would fail: what starts is the new one.
    const auto launcher = setup.launcher_directory() / "Quilmar-Launcher";
    ASSERT_TRUE(write_file(qpath(launcher), "#!/bin/sh\nexit 3\n"));

    start();
    ASSERT_TRUE(wait_until_finished()) << "stuck in " << state();

    const auto records = morvek::test::wait_for_standin_records(record_file, 1);
    ASSERT_EQ(records.size(), 1u) << "the new launcher started";
    EXPECT_EQ(records[0]["args"], json::array({"--restart-count=1"}));
    EXPECT_EQ(fs::canonical(records[0]["program_path"].get<std::string>()), fs::canonical(launcher));
    EXPECT_EQ(fs::canonical(records[0]["cwd"].get<std::string>()), fs::canonical(setup.launcher_directory()));
}

// A launcher that swapped itself in three times in a row and still is not up to date: the guard
// starts nothing more, and the launcher stays open saying why.
TEST_F(controller_launch, a_third_restart_in_a_row_is_refused_and_shown)
{
    morvek::test::log_capture logs;
    const auto launcher = setup.launcher_directory() / "Quilmar-Launcher";
    QString error;
    ASSERT_TRUE(morvek::test::install_standin(qpath(setup.launcher_directory()), "Quilmar-Launcher", &error));
    QFile standin(qpath(launcher));
    ASSERT_TRUE(standin.open(QIODevice::ReadOnly));
    const QByteArray same_launcher = standin.readAll();
    standin.close();
    const auto placed = service->place_launcher(same_launcher, 5, 0, 11);
    ASSERT_TRUE(placed.value("ok", false)) << placed.dump();
    controller->updater()->set_launcher_executable(launcher);
    controller->set_restart_arguments({"--restart-count=3"});

    start();
    const bool outdated = wait_for_state("state_outdated");
    service->set_client_version({{"launcher_ver", {5, 0, 10}}});
    ASSERT_TRUE(outdated) << "stuck in " << state();
    EXPECT_EQ(logs.count("Stopping restart loop after 3"), 1u);
    EXPECT_TRUE(wait_for_message(
        {"Outdated",
         "Your version of Quilmar Launcher is outdated and an attempt to automatically update it failed.\n\nYou "
         "should reinstall or manually update it.\n\nThe launcher has replaced and restarted itself 3 times in a "
         "row and is still not up to date. The launcher the update server offers is probably not newer than this "
         "one.",
         {}}))
        << message().value_or(shown_message{});
    EXPECT_FALSE(finished) << "the launcher stays open";
    ASSERT_TRUE(morvek::test::wait_until_none_runs_from(qpath(setup.launcher_directory())));
    EXPECT_EQ(morvek::test::read_standin_records(record_file).size(), 0u) << "nothing started";
}

// The new launcher is in place but the system cannot run it: the old one, still running, says so
// rather than end with nothing on screen.
TEST_F(controller_launch, a_new_launcher_that_cannot_start_is_shown)
{
    morvek::test::log_capture logs;
    const auto launcher = setup.launcher_directory() / "Quilmar-Launcher";
    QString error;
    ASSERT_TRUE(morvek::test::install_standin(qpath(setup.launcher_directory()), "Quilmar-Launcher", &error));
    const auto placed = service->place_launcher("#!/nonexistent/interpreter\n", 5, 0, 11);
    ASSERT_TRUE(placed.value("ok", false)) << placed.dump();
    controller->updater()->set_launcher_executable(launcher);
    controller->set_restart_arguments({});

    start();
    const bool outdated = wait_for_state("state_outdated");
    service->set_client_version({{"launcher_ver", {5, 0, 10}}});
    ASSERT_TRUE(outdated) << "stuck in " << state();
    const auto reason = "The updated launcher " + launcher.string() +
                        " could not be started. The update was undone: the launcher that ran before is back in "
                        "its place.";
    EXPECT_TRUE(wait_for_message({"Outdated",
                                  "Your version of Quilmar Launcher is outdated and an attempt to automatically "
                                  "update it failed.\n\nYou should reinstall or manually update it.\n\n" +
                                      reason,
                                  {}}))
        << message().value_or(shown_message{});
    EXPECT_EQ(logs.count(reason), 1u);
    EXPECT_FALSE(finished) << "the launcher stays open";
}

// The new launcher has a while to say that it runs. Meanwhile the window handles its events: the
// old launcher waits for nothing, and gives way once the new one is heard of.
TEST_F(controller_launch, the_window_stays_live_while_the_new_launcher_is_awaited)
{
    ASSERT_NO_FATAL_FAILURE(offer_silent_new_launcher());
    // Posted as the update ends, right after the controller's own handling of that end.
    std::optional<bool> finished_when_handled;
    std::string state_when_handled;
    QObject::connect(controller->updater(), &morvek::core::updater::update_ok, [this, &finished_when_handled,
                                                                             &state_when_handled](bool) {
        QTimer::singleShot(0, controller.get(), [&] {
            finished_when_handled = finished;
            state_when_handled = state();
        });
    });

    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished_when_handled.has_value(); }, morvek::test::reply_wait_ms))
        << "stuck in " << state();
    EXPECT_FALSE(*finished_when_handled) << "the window handled nothing until the new launcher's wait was over";
    EXPECT_EQ(state_when_handled, "state_client_update");
    const auto records = morvek::test::wait_for_standin_records(record_file, 1);
    ASSERT_EQ(records.size(), 1u) << "the new launcher started";

    // It ends well: the old launcher has seen it run, and gives way.
    ASSERT_TRUE(write_file(release_file, "go"));
    EXPECT_TRUE(wait_until_finished()) << "stuck in " << state();
}

// Closing the launcher while it waits for the new one ends it at once; the new launcher runs on,
// and its end is collected once it comes.
TEST_F(controller_launch, quitting_while_the_new_launcher_is_awaited_leaves_it_running)
{
    ASSERT_NO_FATAL_FAILURE(offer_silent_new_launcher());
    start();
    const auto records = morvek::test::wait_for_standin_records(record_file, 1);
    ASSERT_EQ(records.size(), 1u) << "the new launcher started; stuck in " << state();
    const auto pid = records[0]["pid"].get<std::int64_t>();

    controller.reset();
    EXPECT_FALSE(morvek::test::ended_and_collected(pid)) << "the new launcher ended with the old one";
    ASSERT_TRUE(write_file(release_file, "go"));
    EXPECT_EQ(morvek::test::wait_for_standin_records(record_file, 1, "end").size(), 2u);
    EXPECT_TRUE(morvek::test::wait_until_collected(pid)) << "the new launcher's end was never collected";
}

TEST_F(controller_launch, a_failed_download_is_logged_and_not_taken_for_an_outdated_launcher)
{
    morvek::test::log_capture logs;
    ASSERT_TRUE(service->set_patch_switch("/client.qpdb", {{"fail", 404}}));
    start();
    ASSERT_TRUE(wait_for_state("state_outdated")) << "stuck in " << state();
    const auto lines = logs.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("app_controller_handlers.cpp(") &&
                                       line.find(" W: Error: ") != std::string::npos;
                            }),
              1)
        << "the reason, once, as a warning";
    EXPECT_TRUE(wait_for_message({"Error",
                                  "Unable to download the update.\nPlease try again later.\n\n"
                                  "Download error: /client.qpdb: HTTP status 404",
                                  {}}))
        << message().value_or(shown_message{});
}

// --- what a started program gets of ours ----------------------------------------------------------

// A descriptor this process holds open without close-on-exec, as one the launcher was given by
// whatever started it: no more than the launcher's own files, connections and pipes may a program
// it starts get it.
class given_descriptor {
public:
    explicit given_descriptor(const QString& path)
        : handle_(::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600))
    {
    }
    ~given_descriptor()
    {
        if (handle_ >= 0) ::close(handle_);
    }
    given_descriptor(const given_descriptor&) = delete;
    given_descriptor& operator=(const given_descriptor&) = delete;
    bool is_open() const { return handle_ >= 0; }

private:
    int handle_;
};

enum class start_kind { play, replay, companion_config, restarted_launcher };

struct started_program_row {
    const char* name;
    start_kind kind;
    // Besides its standard streams: the pipe a restarted launcher says that it runs on, at 3.
    bool with_sign_of_life_pipe;
};

std::ostream& operator<<(std::ostream& out, const started_program_row& row)
{
    return out << row.name;
}

class controller_started_program : public controller_launch,
                                   public ::testing::WithParamInterface<started_program_row> {
protected:
    // Runs the road to the start of the row's program, which records how it was started.
    void start_program(start_kind kind)
    {
        switch (kind) {
        case start_kind::play:
            ASSERT_NO_FATAL_FAILURE(install_client());
            ASSERT_NO_FATAL_FAILURE(start_to_account_list());
            controller->context()->account_list()->play_account(2000001);
            return;
        case start_kind::replay:
            ASSERT_NO_FATAL_FAILURE(install_client());
            ASSERT_NO_FATAL_FAILURE(start_to_login());
            Q_EMIT controller->panels().options->do_run_replay();
            return;
        case start_kind::companion_config: {
            QString error;
            ASSERT_TRUE(morvek::test::install_standin(qpath(game_directory()), "AI/quilmar/config.exe", &error))
                << error.toStdString();
            ASSERT_NO_FATAL_FAILURE(start_to_login());
            controller->run_companion_config();
            return;
        }
        case start_kind::restarted_launcher:
            ASSERT_NO_FATAL_FAILURE(offer_silent_new_launcher());
            start();
            return;
        }
    }
};

// What the program was given, the pipe's number in the kernel left out.
json given_descriptors(const json& start)
{
    auto descriptors = start.value("descriptors", json::object());
    for (auto& [number, names] : descriptors.items()) {
        if (names.get<std::string>().starts_with("pipe:")) names = "pipe";
    }
    return descriptors;
}

TEST_P(controller_started_program, holds_its_standard_streams_on_the_null_device_and_nothing_else_of_ours)
{
    const auto& row = GetParam();
    const given_descriptor given(records_dir.filePath("given"));
    ASSERT_TRUE(given.is_open());
    ASSERT_NO_FATAL_FAILURE(start_program(row.kind));

    const auto records = morvek::test::wait_for_standin_records(record_file, 1);
    ASSERT_EQ(records.size(), 1u) << "the program started; stuck in " << state();
    json expected = {{"0", "/dev/null"}, {"1", "/dev/null"}, {"2", "/dev/null"}};
    if (row.with_sign_of_life_pipe) expected["3"] = "pipe";
    EXPECT_EQ(given_descriptors(records[0]), expected) << records[0].dump();
}

INSTANTIATE_TEST_SUITE_P(
    rows, controller_started_program,
    ::testing::Values(started_program_row{"play", start_kind::play, false},
                      started_program_row{"replay", start_kind::replay, false},
                      started_program_row{"companion_ai_configuration", start_kind::companion_config, false},
                      started_program_row{"restarted_launcher", start_kind::restarted_launcher, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
