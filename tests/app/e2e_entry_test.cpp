// The real program as a process, installed as a copy in a scratch folder: its log file, the
// purge of old logs, a log folder it cannot create, its own plug-in folder, its exit code, and a
// self-update that replaces the very executable that runs.

#include "core/src/crypto/launcher_signature.h"
#include "platform/src/process.h"

#include "support/launcher_process_suite.h"
#include "support/watched_starts.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using morvek::test::launcher_process;
using morvek::test::local_service;

class e2e_entry_test : public morvek::test::launcher_process_suite<> {
protected:
    static bool touch(const QString& path, int age_days)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write("old\n");
        // Written out first: the write would otherwise date the file anew when it closes.
        file.flush();
        return file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-age_days), QFileDevice::FileModificationTime);
    }

    bool patch_info_requested()
    {
        for (const auto& record : service->journal("api")) {
            if (record.value("kind", std::string()) == "patchinfo") return true;
        }
        return false;
    }

};

TEST_F(e2e_entry_test, logs_the_run_to_a_file_and_purges_old_logs)
{
    const QString logs = run.launcher_directory() + "/gamedata/Logs";
    ASSERT_TRUE(QDir().mkpath(logs));
    ASSERT_TRUE(touch(logs + "/quilmar-launcher_2020-01-01_00.00.00.000.log", 16));
    ASSERT_TRUE(touch(logs + "/quilmar-launcher_2020-01-02_00.00.00.000.txt", 15));
    ASSERT_TRUE(touch(logs + "/quilmar-launcher_2020-01-03_00.00.00.000.log", 14));
    ASSERT_TRUE(touch(logs + "/other_2020-01-01.log", 30));

    ASSERT_TRUE(run.start()) << run.error().toStdString();
    // The run reaches the service, and says so in its log file.
    EXPECT_TRUE(QTest::qWaitFor([&] { return patch_info_requested(); }, morvek::test::must_happen_within_ms)) << run.output().toStdString();
    ASSERT_TRUE(run.wait_for_log("Requesting patch information")) << run.output().toStdString();

    const auto names = QDir(logs).entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(names.contains("quilmar-launcher_2020-01-01_00.00.00.000.log")) << names.join(",").toStdString();
    EXPECT_FALSE(names.contains("quilmar-launcher_2020-01-02_00.00.00.000.txt"));
    EXPECT_TRUE(names.contains("quilmar-launcher_2020-01-03_00.00.00.000.log")) << "younger than 15 days";
    EXPECT_TRUE(names.contains("other_2020-01-01.log")) << "not the launcher's";
    auto own = names.filter(QRegularExpression(R"(^quilmar-launcher_\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d\.\d{3}\.log$)"));
    own.removeAll("quilmar-launcher_2020-01-03_00.00.00.000.log");
    ASSERT_EQ(own.size(), 1) << "this run's file; " << names.join(",").toStdString();

    // Lines: the UTC time, the source and line, the level letter.
    const QRegularExpression line(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\+0000\] \S+\(\d+\) [TDIWEF]: )",
                                  QRegularExpression::MultilineOption);
    EXPECT_TRUE(line.match(run.log_text()).hasMatch()) << run.log_text().toStdString();
    EXPECT_TRUE(run.running()) << "the event loop runs on";
}

TEST_F(e2e_entry_test, a_build_with_the_demo_signing_key_says_so_once_at_start)
{
    QFile demo_key(morvek::test::service_directory() + "/demo_keys/launcher_signing_ed25519.pub.hex");
    ASSERT_TRUE(demo_key.open(QIODevice::ReadOnly));
    if (morvek::core::trusted_launcher_key_hex() != demo_key.readAll().trimmed().toStdString()) {
        GTEST_SKIP() << "this build trusts its own key";
    }

    ASSERT_TRUE(run.start()) << run.error().toStdString();
    ASSERT_TRUE(run.wait_for_log("Requesting patch information")) << run.output().toStdString();
    const QString log = run.log_text();
    const QString warning = QStringLiteral(
        "W: Launcher updates are checked against the demo signing key, whose private half is public");
    EXPECT_EQ(log.count(warning), 1) << log.toStdString();
    EXPECT_LT(log.indexOf(warning), log.indexOf("Requesting patch information")) << "said at the start";
}

// The very first start, before the program has named itself: the install id is stored in the
// user's fresh settings folder, and nothing is said about it.
TEST_F(e2e_entry_test, a_first_start_stores_its_install_id_without_a_word)
{
    ASSERT_TRUE(run.start()) << run.error().toStdString();
    // Logged after the start-up checks have spoken.
    ASSERT_TRUE(run.wait_for_log("Requesting patch information")) << run.output().toStdString();
    const QString log = run.log_text();
    EXPECT_FALSE(log.contains("Failed to write to")) << log.toStdString();
    EXPECT_FALSE(log.contains("Settings at start")) << log.toStdString();
    EXPECT_TRUE(QDirIterator(dir.path() + "/config", {"*.ini"}, QDir::Files, QDirIterator::Subdirectories).hasNext());
}

TEST_F(e2e_entry_test, runs_on_when_the_log_folder_cannot_be_created)
{
    // Logs go under the working folder; there, "gamedata" is a file.
    const auto work = dir.filePath("work");
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(touch(work + "/gamedata", 0));
    ASSERT_TRUE(run.start({}, work)) << run.error().toStdString();

    EXPECT_TRUE(run.wait_for_output("E: Failed to create log file, logging to file is disabled"))
        << run.output().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return patch_info_requested(); }, morvek::test::must_happen_within_ms)) << "the run goes on";
    EXPECT_TRUE(run.running());
}

TEST_F(e2e_entry_test, uses_only_its_own_plugin_folder_when_there_is_one)
{
    // An empty plug-in folder beside the program: Qt looks nowhere else, so it finds no
    // platform plug-in and the program cannot start.
    const auto plugins = run.launcher_directory() + "/Quilmar-Launcher-005000010/plugins";
    ASSERT_TRUE(QDir().mkpath(plugins));
    run.environment().insert("QT_DEBUG_PLUGINS", "1");
    ASSERT_TRUE(run.start()) << run.error().toStdString();
    const auto ended = run.wait_for_exit();
    EXPECT_TRUE(!ended.has_value() || *ended != 0);
    EXPECT_TRUE(run.output().contains(QDir(plugins).canonicalPath().toUtf8())) << run.output().toStdString();

    // With the plug-ins it needs in it (the platform, the TLS backends...), the program runs.
    run.kill();
    const QDir system_plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const auto& kind : system_plugins.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ASSERT_TRUE(QFile::link(system_plugins.filePath(kind), plugins + "/" + kind));
    }
    ASSERT_TRUE(run.start()) << run.error().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return patch_info_requested(); }, morvek::test::must_happen_within_ms)) << run.output().toStdString();
    EXPECT_TRUE(run.running());
}

// What each descriptor of the process names, above the standard streams, and whether it is closed
// on exec.
struct descriptor_state {
    std::string names;
    bool closed_on_exec = false;
};

std::map<int, descriptor_state> descriptors_of(qint64 pid)
{
    const auto folder = std::filesystem::path("/proc") / std::to_string(pid);
    std::map<int, descriptor_state> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "fd", ec)) {
        const int number = std::stoi(entry.path().filename().string());
        if (number <= 2) continue;
        std::error_code link_ec;
        descriptor_state state{std::filesystem::read_symlink(entry.path(), link_ec).string()};
        std::ifstream info(folder / "fdinfo" / entry.path().filename());
        for (std::string line; std::getline(info, line);) {
            if (line.starts_with("flags:")) state.closed_on_exec = (std::stoul(line.substr(6), nullptr, 8) & O_CLOEXEC) != 0;
        }
        found.emplace(number, state);
    }
    return found;
}

// The program's own descriptors, its log file and its connections among them, are all closed on
// exec: no program it starts, in any way, inherits one. What it was given by this test process
// (which QProcess hands on) is not its own.
TEST_F(e2e_entry_test, every_descriptor_the_program_opens_is_closed_on_exec)
{
    std::map<int, std::string> given;
    for (const auto& [number, state] : descriptors_of(::getpid())) {
        if (!state.closed_on_exec) given.emplace(number, state.names);
    }
    ASSERT_TRUE(run.start()) << run.error().toStdString();
    // By then it has its log file, has reached the service and has brought its files up to date.
    ASSERT_TRUE(run.wait_for_output("Entered state_login")) << run.output().toStdString();

    bool log_file_seen = false;
    bool connection_seen = false;
    for (const auto& [number, state] : descriptors_of(run.pid())) {
        log_file_seen |= state.names.find("/gamedata/Logs/quilmar-launcher_") != std::string::npos;
        connection_seen |= state.names.starts_with("socket:");
        const auto handed_on = given.find(number);
        if (handed_on != given.end() && handed_on->second == state.names) continue;
        EXPECT_TRUE(state.closed_on_exec) << "descriptor " << number << " (" << state.names << ")";
    }
    EXPECT_TRUE(log_file_seen) << "the log file was looked at";
    EXPECT_TRUE(connection_seen) << "a connection was looked at";
}

TEST_F(e2e_entry_test, a_self_update_replaces_the_running_program_and_ends_with_zero)
{
    QFile standin(morvek::test::service_directory() + "/standins/standin.py");
    ASSERT_TRUE(standin.open(QIODevice::ReadOnly));
    const auto new_launcher = standin.readAll();
    ASSERT_TRUE(service->place_launcher(new_launcher, 5, 0, 11).value("ok", false));
    const auto records = dir.filePath("records.jsonl");
    run.environment().insert("QUILMAR_STANDIN_RECORD", records);
    run.environment().insert("QUILMAR_STANDIN_LINGER_MS", "100");

    ASSERT_TRUE(run.start({"--keep-me"})) << run.error().toStdString();
    const auto code = run.wait_for_exit();
    service->set_client_version({{"launcher_ver", {5, 0, 10}}});
    ASSERT_TRUE(code.has_value()) << run.output().toStdString();
    EXPECT_EQ(*code, 0);

    QFile replaced(run.executable());
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), new_launcher);
    auto starts = nlohmann::json::array();
    for (const auto& record : morvek::test::wait_for_standin_records(records, 1)) {
        if (record.value("event", std::string()) == "start") starts.push_back(record);
    }
    ASSERT_EQ(starts.size(), 1u) << starts.dump() << run.output().toStdString();
    EXPECT_EQ(starts[0]["args"], nlohmann::json::array({"--keep-me", "--restart-count=1"}));
    EXPECT_EQ(std::filesystem::canonical(starts[0].value("program_path", std::string())),
              std::filesystem::canonical(run.executable().toStdString()));
    morvek::test::wait_for_standin_records(records, 1, "end");
}

// A served launcher that is validly signed but does not raise the version: each run swaps it in
// and restarts. At the third restart in a row the program starts nothing more, and instead of
// ending without a word it stays open saying why.
TEST_F(e2e_entry_test, a_restart_loop_keeps_the_program_open_and_says_why)
{
    QFile standin(morvek::test::service_directory() + "/standins/standin.py");
    ASSERT_TRUE(standin.open(QIODevice::ReadOnly));
    ASSERT_TRUE(service->place_launcher(standin.readAll(), 5, 0, 11).value("ok", false));
    const auto records = dir.filePath("records.jsonl");
    run.environment().insert("QUILMAR_STANDIN_RECORD", records);

    ASSERT_TRUE(run.start({"--restart-count=3"})) << run.error().toStdString();
    const bool said = run.wait_for_log("The launcher has replaced and restarted itself 3 times in a row");
    service->set_client_version({{"launcher_ver", {5, 0, 10}}});
    ASSERT_TRUE(said) << run.output().toStdString();
    EXPECT_TRUE(run.log_text().contains("Stopping restart loop after 3"));
    EXPECT_TRUE(run.running()) << "the program stays open";
    // The guard refused before it started anything, and then the reason was logged.
    EXPECT_TRUE(morvek::test::read_standin_records(records).empty());
}

// A launcher that restarted the program after an update waits to see it run before it gives way:
// the program says so once its window is up, here with no service to reach.
TEST_F(e2e_entry_test, tells_a_launcher_that_restarted_it_that_it_runs)
{
    // The started program takes the starter's environment: for this start, the one the copy runs in.
    const auto own = QProcessEnvironment::systemEnvironment();
    for (const auto& key : run.environment().keys()) qputenv(key.toLocal8Bit(), run.environment().value(key).toLocal8Bit());
    const auto started = morvek::test::start_and_watch(run.executable().toStdString(),
                                                       run.launcher_directory().toStdString(), {},
                                                       morvek::test::must_happen_within);
    for (const auto& key : run.environment().keys()) {
        if (own.contains(key)) {
            qputenv(key.toLocal8Bit(), own.value(key).toLocal8Bit());
        } else {
            qunsetenv(key.toLocal8Bit());
        }
    }
    ASSERT_TRUE(started.has_value()) << "the watch never reported";
    ASSERT_GT(started->process_id, 0) << started->error.message();
    const auto pid = started->process_id;
    const bool runs = !morvek::test::ended_and_collected(pid);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_EQ(started->outcome, morvek::platform::watched_start::outcome_t::running) << "exit code " << started->exit_code;
    EXPECT_TRUE(runs) << "it ran on after saying so";
    EXPECT_TRUE(morvek::test::wait_until_collected(pid));
}

} // namespace
