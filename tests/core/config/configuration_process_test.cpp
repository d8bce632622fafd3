/*
 * Tests configuration's process-facing work: the argument list built for the game client, creating
 * game folders and copying templates, choosing a companion configuration program, rights checks
 * against the effective user id, and launching or restarting an external program. The detachment
 * test runs this same test binary again as a separate launcher process, filtered to launch_helper,
 * and passes it the program and folder through environment variables. The program installed by
 * install_standin appends JSON lines to a record file, and the tests read those lines back. The
 * standin_program fixture installs that program and sets the record and linger variables in SetUp,
 * then clears them in TearDown.
 */
#include "core/src/config/configuration.h"
#include "core/src/config/game_client.h"

#include "support/local_service.h"
#include "support/text_files.h"
#include "support/log_capture.h"
#include "support/temp_context.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using morvek::core::configuration;
namespace fs = std::filesystem;
using morvek::test::read_text;
using morvek::test::write_text;



// Converts a filesystem path through its narrow native string for the Qt calls and environment
// entries the tests use.
QString qstring(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Collects a JSON array, such as a record's "args", into a vector so it can be compared with an
// expected list; get throws if an item is not a string.
std::vector<std::string> json_strings(const nlohmann::json& array)
{
    std::vector<std::string> strings;
    for (const auto& item : array) strings.push_back(item.get<std::string>());
    return strings;
}

// Mouse freedom starts on, giving six arguments: the client's first argument, the server argument
// name joined to the profile argument by a colon, then four fixed flags.
TEST(client_arguments, follow_mouse_freedom_and_the_profile_argument)
{
    morvek::test::temp_context fixture;
    auto& config = fixture.config();
    config.set_profile_argument("server-value");

    const auto free = config.client_arguments();
    ASSERT_EQ(free.size(), 6u);
    EXPECT_EQ(free[0], morvek::core::game_client::first_argument());
    EXPECT_EQ(free[1], morvek::core::game_client::server_argument_name() + ":server-value");
    EXPECT_EQ(std::vector<std::string>(free.begin() + 2, free.end()),
              (std::vector<std::string>{"-cp65001", "-key", "-cpu", "-wl"}));

    // Turning mouse freedom off inserts "-mf" between "-key" and "-cpu", making seven; only the
    // tail from index 2 is compared again.
    config.set_mouse_freedom(false);
    const auto held = config.client_arguments();
    ASSERT_EQ(held.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(held.begin() + 2, held.end()),
              (std::vector<std::string>{"-cp65001", "-key", "-mf", "-cpu", "-wl"}));
}

// Sets up a user Config.lua beside its template, a SelectedMod template with no target yet, and a
// plain file named Chat where a folder could go.
TEST(game_folders, are_made_and_templates_never_replace_a_file)
{
    morvek::test::temp_context fixture;
    const auto game = fixture.game_directory();
    const auto ai = game / "AI" / "quilmar";
    write_text(ai / "Config.lua", "mine");
    write_text(ai / "Config_dist.lua", "template");
    write_text(ai / "SelectedMod_dist.lua", "mods");
    write_text(game / "Chat", "a file in the way");

    // After preparation every listed folder exists. Chat stays a regular file, the existing
    // Config.lua keeps "mine", and SelectedMod.lua is made from its template.
    fixture.config().prepare_game_folders();
    for (const auto* folder : {"Logs", "AI/USER_AI", "emblem", "Replay", "SaveData", "ScreenShot",
                               "skin", "Whisper"}) {
        EXPECT_TRUE(fs::is_directory(game / folder)) << folder;
    }
    EXPECT_TRUE(fs::is_regular_file(game / "Chat")) << "what is in the way stays";
    EXPECT_EQ(read_text(ai / "Config.lua"), "mine");
    EXPECT_EQ(read_text(ai / "SelectedMod.lua"), "mods");

    // Without a template nothing is copied and nothing fails.
    morvek::test::temp_context bare;
    bare.config().prepare_game_folders();
    EXPECT_FALSE(fs::exists(bare.game_directory() / "AI" / "quilmar" / "Config.lua"));
    // Folder creation does not depend on any template being present.
    EXPECT_TRUE(fs::is_directory(bare.game_directory() / "Logs"));
}

// A link at a template's target, leading outside the game folder to nothing: the copy is a file
// of its own in the link's place, and nothing is made where the link leads.
TEST(game_folders, a_template_is_never_copied_through_a_link)
{
    morvek::test::temp_context fixture;
    const auto ai = fixture.game_directory() / "AI" / "quilmar";
    write_text(ai / "Config_dist.lua", "template");
    const auto victim = fixture.root() / "outside" / "victim.lua";
    fs::create_directories(victim.parent_path());
    // The link points at a path outside the game folder that does not exist yet, so following it
    // would create the victim file.
    fs::create_symlink(victim, ai / "Config.lua");

    fixture.config().prepare_game_folders();
    // symlink_status does not follow links, so the first check rules out even a dangling link at
    // the victim, and the second shows Config.lua itself became a regular file.
    EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ai / "Config.lua")));
    EXPECT_EQ(read_text(ai / "Config.lua"), "template");
}

// One table row: the test-name suffix, the entries to create in the AI folder (a trailing slash
// means a folder), and the expected choice, or nullopt when nothing qualifies.
struct companion_row {
    const char* name;
    std::vector<std::string> files;
    std::optional<std::string> chosen;
};

class companion_config_program : public ::testing::TestWithParam<companion_row> {};

TEST_P(companion_config_program, prefers_config_exe_then_a_config_name)
{
    morvek::test::temp_context fixture;
    const auto folder = fixture.game_directory() / "AI" / "quilmar";
    fs::create_directories(folder);
    for (const auto& file : GetParam().files) {
        // Making directories for names ending in '/' lets a row check that folders named like
        // executables are never chosen.
        if (file.ends_with('/')) {
            fs::create_directories(folder / file);
        } else {
            write_text(folder / file, "x");
        }
    }
    const auto found = fixture.config().find_companion_config_program();
    if (GetParam().chosen) {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, folder / *GetParam().chosen);
    } else {
        EXPECT_FALSE(found.has_value()) << found->string();
    }
}

// config.exe beats another config-named program; a name containing "config" in any case beats a
// plain executable; any .exe is taken when none has that name; folders and non-.exe files yield
// nothing. The lambda names each test after the row.
INSTANTIATE_TEST_SUITE_P(
    table, companion_config_program,
    ::testing::Values(
        companion_row{"config_exe_first", {"config.exe", "AIConfig.exe"}, "config.exe"},
        companion_row{"config_name_in_any_case", {"tool.exe", "MyCONFIGurator.EXE", "readme.txt"},
                      "MyCONFIGurator.EXE"},
        companion_row{"any_executable_without_a_config_name", {"tool.exe", "notes.txt"},
                      "tool.exe"},
        companion_row{"folders_do_not_count", {"config.exe.d/", "setup.exe/"}, std::nullopt},
        companion_row{"no_executable", {"Config.lua"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// With use_user_ai on but no USER_AI/AI.lua, has_user_ai is false and the companion folder stays
// quilmar, whose absence yields no program.
TEST(companion_ai, user_folder_only_when_chosen_and_present)
{
    morvek::test::temp_context fixture;
    auto& config = fixture.config();
    const auto game = fixture.game_directory();
    config.set_use_user_ai(true);
    EXPECT_FALSE(config.has_user_ai());
    EXPECT_EQ(config.companion_ai_directory(), game / "AI" / "quilmar");
    EXPECT_EQ(config.find_companion_config_program(), std::nullopt) << "a missing folder is empty";

    // Writing AI.lua switches the companion folder to USER_AI; turning the option off switches it
    // back even though the file remains.
    write_text(game / "AI" / "USER_AI" / "AI.lua", "-- ai");
    EXPECT_TRUE(config.has_user_ai());
    EXPECT_EQ(config.companion_ai_directory(), game / "AI" / "USER_AI");
    config.set_use_user_ai(false);
    EXPECT_EQ(config.companion_ai_directory(), game / "AI" / "quilmar");
}

// Each rights check is compared with an effective user id of zero, so the test holds whether or
// not it runs as root.
TEST(rights, super_user_counts_as_elevated)
{
    morvek::test::temp_context fixture;
    const bool root = ::geteuid() == 0;
    EXPECT_EQ(fixture.config().is_admin_group_member(), root);
    EXPECT_EQ(fixture.config().is_token_elevated(), root);
    EXPECT_EQ(fixture.config().is_elevated(), root);
}

// A launcher's part in the next test: started as its own process, it starts the stand-in and
// ends at once. Skipped unless that test sets the environment.
TEST(launch_helper, starts_the_program_and_exits)
{
    // Only the parent test sets this variable, so in an ordinary run this test is skipped.
    const auto program = qEnvironmentVariable("MORVEK_TEST_LAUNCH_PROGRAM");
    if (program.isEmpty()) GTEST_SKIP() << "runs only as the launcher of launch_process tests";
    morvek::test::temp_context fixture;
    // Spaces, embedded quotes and an empty string are passed so the parent can check each arrives
    // unchanged.
    const bool started = fixture.config().launch_process(
        program.toStdString(), qEnvironmentVariable("MORVEK_TEST_LAUNCH_DIRECTORY").toStdString(),
        {"-t:token", "two words", "\"quoted\"", ""});
    EXPECT_TRUE(started);
}

class standin_program : public ::testing::Test {
protected:
    // Installs a program named "client" in the game folder; a failed ASSERT in SetUp stops the
    // test and prints the error text.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(morvek::test::install_standin(qstring(fixture.game_directory()), "client",
                                                  &error))
            << error.toStdString();
        // The record path tells the program where to append; a linger of "0" here differs from the
        // launch test, which lingers until released.
        qputenv("QUILMAR_STANDIN_RECORD", qstring(record()).toUtf8());
        qputenv("QUILMAR_STANDIN_LINGER_MS", "0");
    }
    void TearDown() override
    {
        qunsetenv("QUILMAR_STANDIN_RECORD");
        qunsetenv("QUILMAR_STANDIN_LINGER_MS");
    }

    fs::path program() const { return fixture.game_directory() / "client"; }
    fs::path record() const { return fixture.root() / "record.jsonl"; }

    // Restarts the stand-in as the launcher and runs the event loop until the restart reports.
    std::optional<morvek::core::restart_result> restart(const std::vector<std::string>& arguments)
    {
        QObject receiver;
        std::optional<morvek::core::restart_result> reported;
        fixture.config().restart_launcher(program(), arguments, receiver,
                                          [&](const morvek::core::restart_result& result) { reported = result; });
        if (!QTest::qWaitFor([&] { return reported.has_value(); }, morvek::test::must_happen_within_ms)) return std::nullopt;
        return reported;
    }

    // Declared after the methods but constructed before SetUp runs, so the game and root folders
    // exist when SetUp uses them.
    morvek::test::temp_context fixture;
};

TEST_F(standin_program, outlives_its_launcher_without_pipes)
{
    const auto release = fixture.root() / "release";
    // The child inherits the system environment plus the program, its folder, the record, the
    // release file path, and a linger value that keeps the program running until the release file
    // appears.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MORVEK_TEST_LAUNCH_PROGRAM", qstring(program()));
    environment.insert("MORVEK_TEST_LAUNCH_DIRECTORY", qstring(fixture.game_directory()));
    environment.insert("QUILMAR_STANDIN_RECORD", qstring(record()));
    environment.insert("QUILMAR_STANDIN_RELEASE", qstring(release));
    environment.insert("QUILMAR_STANDIN_LINGER_MS", morvek::test::standin_linger_until_released);

    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    // Runs this binary again with a gtest filter so that only launch_helper runs. The child must
    // finish in time and exit 0, and its output is shown on failure.
    launcher.start(QCoreApplication::applicationFilePath(),
                   {"--gtest_filter=launch_helper.starts_the_program_and_exits"});
    ASSERT_TRUE(launcher.waitForFinished(morvek::test::must_happen_within_ms));
    ASSERT_EQ(launcher.exitCode(), 0) << launcher.readAll().toStdString();
    const auto launcher_pid = launcher.processId();

    // Waits until the record holds one entry, the program's start.
    const auto records = morvek::test::wait_for_standin_records(qstring(record()), 1);
    ASSERT_EQ(records.size(), 1u) << "the program did not start";
    const auto& start = records[0];
    EXPECT_EQ(json_strings(start["args"]),
              (std::vector<std::string>{"-t:token", "two words", "\"quoted\"", ""}));
    EXPECT_EQ(fs::path(start["cwd"].get<std::string>()), fixture.game_directory());
    EXPECT_NE(start["ppid"].get<qint64>(), launcher_pid);

    // The launcher has ended; the program lingers on, reading and writing nothing of ours.
    const auto pid = start["pid"].get<int>();
    // Signal 0 sends nothing and only checks that the process exists, so 0 means the program
    // outlived the launcher.
    EXPECT_EQ(::kill(pid, 0), 0) << "the program ended with its launcher";
    // Reads the /proc fd links for stdin, stdout and stderr; each must lead to /dev/null, so the
    // program holds no pipe to the launcher.
    for (const auto* stream : {"0", "1", "2"}) {
        const auto target = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "fd" / stream);
        EXPECT_EQ(target, fs::path("/dev/null")) << "stream " << stream;
    }

    // Writing the release file lets the program end; waiting for the "end" entry should then give
    // two entries in all.
    write_text(release, "");
    const auto ended = morvek::test::wait_for_standin_records(qstring(record()), 1, "end");
    EXPECT_EQ(ended.size(), 2u);
}

// launch_process reports false when the program path does not exist.
TEST_F(standin_program, missing_program_does_not_start)
{
    EXPECT_FALSE(fixture.config().launch_process(fixture.game_directory() / "missing",
                                                 fixture.game_directory(), {}));
}

// A restart at count 1 passes "--restart-count=2" with the other arguments kept in order, starting
// in the launcher directory rather than the game directory.
TEST_F(standin_program, restart_passes_the_arguments_with_the_counter_raised)
{
    const auto restarted = restart({"-x", "--restart-count=1"});
    ASSERT_TRUE(restarted.has_value()) << "the restart never reported";
    // restart_result converts to true for a restart that started the program.
    EXPECT_TRUE(*restarted);
    const auto records = morvek::test::wait_for_standin_records(qstring(record()), 1);
    ASSERT_GE(records.size(), 1u);
    EXPECT_EQ(json_strings(records[0]["args"]),
              (std::vector<std::string>{"-x", "--restart-count=2"}));
    EXPECT_EQ(fs::path(records[0]["cwd"].get<std::string>()), fixture.launcher_directory());
}

// At count 3 the restart reports loop_stopped and logs the stopping message exactly once.
TEST_F(standin_program, restart_stops_at_the_limit)
{
    morvek::test::log_capture log;
    const auto refused = restart({"--restart-count=3"});
    ASSERT_TRUE(refused.has_value()) << "the refusal never reported";
    EXPECT_EQ(refused->outcome, morvek::core::restart_result::outcome_t::loop_stopped);
    EXPECT_EQ(log.count("Stopping restart loop after 3"), 1u);

    // Nothing was started: a restart below the limit, begun afterwards, is the only start recorded
    // by the time it has ended.
    const auto later = restart({"--restart-count=1"});
    ASSERT_TRUE(later.has_value() && *later);
    const std::vector<std::string> later_arguments{"--restart-count=2"};
    std::vector<std::vector<std::string>> started;
    // On each poll the whole record is rescanned and started is rebuilt. Entries missing "event"
    // or "pid" default to an empty string and 0. The scan returns true once an "end" entry carries
    // the pid of a start whose arguments match later_arguments.
    const auto later_one_ended = [&] {
        started.clear();
        std::set<qint64> later_pids;
        bool ended = false;
        for (const auto& entry : morvek::test::read_standin_records(qstring(record()))) {
            const auto event = entry.value("event", std::string{});
            const auto pid = entry.value("pid", qint64{0});
            if (event == "start") started.push_back(json_strings(entry["args"]));
            // started.back() is the entry just pushed, because the same "start" test guards both
            // lines.
            if (event == "start" && started.back() == later_arguments) later_pids.insert(pid);
            if (event == "end" && later_pids.contains(pid)) ended = true;
        }
        return ended;
    };
    ASSERT_TRUE(QTest::qWaitFor(later_one_ended, morvek::test::must_happen_within_ms)) << "the restart below the limit did not end";
    // started holds every start seen on the final poll, so any start from the refused restart
    // would make this comparison fail.
    EXPECT_EQ(started, std::vector<std::vector<std::string>>{later_arguments});
}

} // namespace
