#pragma once

#include "support/wait_bounds.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace morvek::test {

// The real launcher program, installed as a copy in a folder of the test's choice and run as a
// process: its launcher folder is the folder of its executable, so a copy keeps the game data,
// the settings and the logs of the run in that folder, never in the build tree.
//
//     launcher_process run(dir.filePath("install"));
//     run.environment().insert("QUILMAR_API_HOST", ...);   // or service.process_environment()
//     run.start();
//     run.wait_for_log("...");  run.wait_for_exit();
//
// Its per-user settings (the install id) go to <root>/config, its display is offscreen, and the
// web API and patch server point at a closed port on 127.0.0.1 unless the environment names
// others: nothing reaches beyond the machine. The destructor kills a process still running.
class launcher_process {
public:
    // root: the folder holding the launcher folder; launcher_folder: its name (may be non-ASCII);
    // program: the executable to install, this build's launcher unless named.
    explicit launcher_process(QString root, QString launcher_folder = QStringLiteral("launcher"),
                              QString program = {});
    ~launcher_process();
    launcher_process(const launcher_process&) = delete;
    launcher_process& operator=(const launcher_process&) = delete;

    // False (with a reason in error()) when the copy could not be made.
    bool installed() const { return installed_; }
    const QString& error() const { return error_; }

    QString root() const { return root_; }
    QString launcher_directory() const { return launcher_directory_; }
    QString game_directory() const { return launcher_directory_ + QStringLiteral("/gamedata"); }
    QString executable() const { return launcher_directory_ + QStringLiteral("/Quilmar-Launcher"); }
    QString logs_directory() const;

    // The environment the next start uses; change it before start.
    QProcessEnvironment& environment() { return environment_; }
    // Adds the variables of another environment (e.g. a local service's addresses).
    void merge_environment(const QProcessEnvironment& other);

    // Starts the copy; the working folder is the launcher folder unless given.
    bool start(const QStringList& arguments = {}, const QString& working_directory = {});
    bool running() const;
    qint64 pid() const;
    // The exit code once the program ended by itself within the time; nothing on a time-out or
    // a crash.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = must_happen_within);
    void kill();

    // Console output (stdout and stderr together) so far.
    QByteArray output();
    bool wait_for_output(const QByteArray& text, std::chrono::milliseconds timeout = must_happen_within);
    // The text of every log file of the launcher so far ("gamedata/Logs" of the working folder).
    QString log_text(const QString& working_directory = {}) const;
    bool wait_for_log(const QString& text, std::chrono::milliseconds timeout = must_happen_within,
                      const QString& working_directory = {});

private:
    QString root_;
    QString launcher_directory_;
    QString working_directory_;
    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
    bool installed_ = false;
    QString error_;
};

} // namespace morvek::test
