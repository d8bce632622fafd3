/*
 * Tests the program's start-up: how use_bundled_plugins sets Qt's plug-in search path from where
 * the executable lies, and how the real launcher process names and purges its log files and keeps
 * running when no log can be made. program_run starts the built program in a scratch working
 * folder, with every service host pointed at a closed loopback port and per-user settings inside
 * that folder. Each test calls start first, then polls the file system or the program's output
 * within the shared time bound, and TearDown kills whatever is still running.
 */
#include "app/src/entry.h"

#include "support/wait_bounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(entry, bundled_plugin_folder_becomes_the_only_library_path)
{
    // The executable only has to exist as a file in the scratch folder; it stays empty and is
    // never run.
    QTemporaryDir dir;
    const auto defaults = QCoreApplication::libraryPaths();
    const auto executable = dir.filePath("Quilmar-Launcher");
    QFile(executable).open(QIODevice::WriteOnly);

    // With no plug-in folder beside the executable the call must leave the global library paths
    // exactly as they were.
    morvek::app::use_bundled_plugins(executable.toStdString());
    EXPECT_EQ(QCoreApplication::libraryPaths(), defaults) << "no plug-in folder: defaults stay";

    // mkpath makes the plug-in folder beside the executable under the name the call looks for; the
    // test then expects it to be the single library path.
    ASSERT_TRUE(QDir(dir.path()).mkpath("Quilmar-Launcher-005000010/plugins"));
    morvek::app::use_bundled_plugins(executable.toStdString());
    // canonicalPath resolves any links in the temporary folder's path, so the comparison holds
    // even when the temporary location is reached through a link.
    EXPECT_EQ(QCoreApplication::libraryPaths(),
              QStringList{QDir(dir.path()).canonicalPath() + "/Quilmar-Launcher-005000010/plugins"});
    // Library paths are process-wide, so they are put back for the tests that run later in this
    // process.
    QCoreApplication::setLibraryPaths(defaults);
}

// Runs the real program in a scratch working folder until its log file shows up.
class program_run : public ::testing::Test {
protected:
    // The environment is taken by value, so each test's copy gets the overrides without touching
    // the caller's.
    void start(QProcessEnvironment environment)
    {
        // The program signs in at start: only to a closed port on the loopback, never to the
        // service's real hosts, and with its per-user settings in the scratch folder.
        environment.insert("QUILMAR_API_HOST", "127.0.0.1:1");
        // Port 1 on the loopback has nothing listening, so every connection the program tries
        // fails fast instead of reaching a real server.
        environment.insert("QUILMAR_PATCH_URL", "https://127.0.0.1:1");
        environment.insert("QUILMAR_WEB_HOST", "127.0.0.1:1");
        // Pointing XDG_CONFIG_HOME into the scratch folder keeps the program from reading or
        // writing the real user's settings.
        environment.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(dir_.path());
        // MORVEK_LAUNCHER_EXE names the built program; the working folder decides where its
        // gamedata folder is looked for.
        process_.start(MORVEK_LAUNCHER_EXE, {});
        ASSERT_TRUE(process_.waitForStarted(morvek::test::must_happen_within_ms));
    }

    // Returns the first non-empty listing of launcher logs, or an empty list once the bound
    // passes; the 50 ms waitForFinished serves as a pause that also ends early if the program
    // exits.
    QStringList wait_for_logs()
    {
        QDir logs(dir_.filePath("gamedata/Logs"));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < morvek::test::must_happen_within_ms) {
            const auto files = logs.entryList({"quilmar-launcher_*"}, QDir::Files);
            if (!files.isEmpty()) return files;
            process_.waitForFinished(50);
        }
        return {};
    }

    void TearDown() override
    {
        // Killing and then waiting keeps the QProcess from being destroyed while its program still
        // runs, and frees the scratch folder before QTemporaryDir removes it.
        process_.kill();
        process_.waitForFinished(morvek::test::must_happen_within_ms);
    }

    QTemporaryDir dir_;
    QProcess process_;
};

TEST_F(program_run, writes_its_log_file_named_in_utc_and_purges_old_ones)
{
    ASSERT_TRUE(QDir(dir_.path()).mkpath("gamedata/Logs"));
    const auto old_log = dir_.filePath("gamedata/Logs/quilmar-launcher_2020-01-01_00.00.00.000.log");
    QFile file(old_log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Both the old file's name and its modification time lie well in the past, so it is a log the
    // program must purge at start.
    file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-16), QFileDevice::FileModificationTime);
    file.close();

    auto environment = QProcessEnvironment::systemEnvironment();
    // A time zone hours away from UTC makes a name written in local time fall outside the before
    // and after window checked below.
    environment.insert("TZ", "Asia/Kolkata");
    const auto before = QDateTime::currentDateTimeUtc();
    start(environment);

    QStringList files;
    QElapsedTimer timer;
    timer.start();
    // The loop goes on while the old log is still listed; it ends once the purge has removed it or
    // the bound has passed.
    while (timer.elapsed() < morvek::test::must_happen_within_ms && (files = wait_for_logs()).contains(QFileInfo(old_log).fileName())) {
        process_.waitForFinished(50);
    }
    const auto after = QDateTime::currentDateTimeUtc();
    // Exactly one file left: the new log, with the old one gone.
    ASSERT_EQ(files.size(), 1) << files.join(",").toStdString();
    const QRegularExpression name(R"(^quilmar-launcher_(\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d)\.\d{3}\.log$)");
    const auto match = name.match(files.first());
    ASSERT_TRUE(match.hasMatch()) << files.first().toStdString();
    // The capture drops the milliseconds, so the stamp is truncated to the second; that is why the
    // lower bound allows one second before the start.
    auto stamp = QDateTime::fromString(match.captured(1), "yyyy-MM-dd_HH.mm.ss");
    stamp.setTimeSpec(Qt::UTC);
    // Named within the run, however long a loaded machine took to start it; local time would be
    // hours off.
    EXPECT_GE(stamp, before.addSecs(-1)) << "the file name is not in UTC";
    EXPECT_LE(stamp, after) << "the file name is not in UTC";
    // Still running after writing the log shows start-up got through to the event loop rather than
    // exiting.
    EXPECT_EQ(process_.state(), QProcess::Running) << "the event loop should be running";
}

TEST_F(program_run, starts_without_a_log_folder)
{
    // A regular file named gamedata stops the program from making gamedata/Logs, so no log file
    // can be created.
    QFile blocker(dir_.filePath("gamedata"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start(QProcessEnvironment::systemEnvironment());

    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < morvek::test::must_happen_within_ms &&
           !output.contains("Failed to create log file, logging to file is disabled")) {
        // Output can come in pieces, so each read is added to what came before and the whole is
        // searched again.
        process_.waitForReadyRead(100);
        output += process_.readAllStandardOutput();
    }
    // The loop looks only for the message; this check also requires the E: level prefix before it.
    EXPECT_TRUE(output.contains("E: Failed to create log file, logging to file is disabled"))
        << output.toStdString();
    EXPECT_EQ(process_.state(), QProcess::Running);
}

} // namespace
