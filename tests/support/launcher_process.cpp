/*
 * Installs a copy of the launcher executable under a test folder and runs it as a child process,
 * with an environment that keeps it offscreen, on its own config folder and away from outside
 * hosts. The constructor does the install and seeds environment_. start launches the copy in a
 * working folder, and that folder also decides where logs_directory and log_text look. Console
 * output collects in output_ through every call that reads from the process, and only the next
 * start clears it.
 */
#include "support/launcher_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace morvek::test {
namespace {

// Nothing listens on port 1 of the loopback: a launcher that was not pointed at a local service
// fails to connect at once instead of reaching for the built-in hosts.
constexpr auto closed_host = "127.0.0.1:1";

} // namespace

launcher_process::launcher_process(QString root, QString launcher_folder, QString program)
    : root_(std::move(root)),
      launcher_directory_(root_ + QLatin1Char('/') + launcher_folder),
      environment_(QProcessEnvironment::systemEnvironment())
{
    // Making gamedata also makes the launcher folder above it, which the copy needs. On failure
    // installed_ stays false and start refuses to run.
    if (!QDir().mkpath(game_directory())) {
        error_ = QStringLiteral("cannot create ") + game_directory();
        return;
    }
    // QFile::copy does not overwrite, so a copy left at the same path by an earlier run is removed
    // first.
    QFile::remove(executable());
    if (program.isEmpty()) program = QStringLiteral(MORVEK_LAUNCHER_EXE);
    if (!QFile::copy(program, executable())) {
        error_ = QStringLiteral("cannot copy the launcher to ") + executable();
        return;
    }
    // The owner's read and execute bits are added to whatever bits the copy came with, so the copy
    // can be run.
    QFile::setPermissions(executable(), QFile::permissions(executable()) | QFileDevice::ExeOwner
                                            | QFileDevice::ReadOwner);
    installed_ = true;

    // These are set after the system environment is read, so they win over the same names in the
    // caller's environment. merge_environment or environment() can still replace them before
    // start.
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), root_ + QStringLiteral("/config"));
    environment_.insert(QStringLiteral("QUILMAR_API_HOST"), QString::fromLatin1(closed_host));
    // The patch address needs a scheme, so the closed port is given as an https URL.
    environment_.insert(QStringLiteral("QUILMAR_PATCH_URL"),
                        QStringLiteral("https://") + QString::fromLatin1(closed_host));
    environment_.insert(QStringLiteral("QUILMAR_WEB_HOST"), QString::fromLatin1(closed_host));
}

launcher_process::~launcher_process()
{
    kill();
}

QString launcher_process::logs_directory() const
{
    // Before any start, working_directory_ is empty and the launcher folder is used.
    const auto base = working_directory_.isEmpty() ? launcher_directory_ : working_directory_;
    return base + QStringLiteral("/gamedata/Logs");
}

void launcher_process::merge_environment(const QProcessEnvironment& other)
{
    // A key in other replaces the same key here, including the closed-host defaults. Keys found
    // only in environment_ stay.
    for (const auto& key : other.keys()) environment_.insert(key, other.value(key));
}

bool launcher_process::start(const QStringList& arguments, const QString& working_directory)
{
    if (!installed_) return false;
    // A run still going is killed first, so one object never holds two processes. The old run's
    // output is then dropped.
    kill();
    output_.clear();
    working_directory_ = working_directory.isEmpty() ? launcher_directory_ : working_directory;
    process_ = std::make_unique<QProcess>();
    // Merged channels put stderr into the same read buffer, so each readAll gets both streams in
    // the order they arrived.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setProcessEnvironment(environment_);
    process_->setWorkingDirectory(working_directory_);
    process_->start(executable(), arguments);
    if (!process_->waitForStarted(must_happen_within_ms)) {
        error_ = process_->errorString();
        return false;
    }
    return true;
}

bool launcher_process::running() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

qint64 launcher_process::pid() const
{
    return process_ ? process_->processId() : 0;
}

std::optional<int> launcher_process::wait_for_exit(std::chrono::milliseconds timeout)
{
    if (!process_) return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    // Waits in 50 ms steps and reads after each step, so output_ grows while waiting. A 5000 ms
    // timeout allows about 100 steps.
    while (process_->state() != QProcess::NotRunning && timer.elapsed() < timeout.count()) {
        process_->waitForFinished(50);
        output_ += process_->readAll();
    }
    output_ += process_->readAll();
    // A process still running at the time-out, or one that crashed, gives no code. Only a normal
    // exit reports exitCode.
    if (process_->state() != QProcess::NotRunning || process_->exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return process_->exitCode();
}

void launcher_process::kill()
{
    // Does nothing without a process or after it ended, so the destructor and start may call it at
    // any time.
    if (!process_ || process_->state() == QProcess::NotRunning) return;
    process_->kill();
    // Waiting for the kill to land makes the following read collect the last output the process
    // wrote.
    process_->waitForFinished(must_happen_within_ms);
    output_ += process_->readAll();
}

QByteArray launcher_process::output()
{
    if (process_) output_ += process_->readAll();
    return output_;
}

bool launcher_process::wait_for_output(const QByteArray& text, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    // output() drains the process on each check, so text split across two reads is still found in
    // the joined buffer.
    while (!output().contains(text)) {
        // Once the process has ended or the time is up, one last check catches output that arrived
        // with the exit.
        if (timer.elapsed() >= timeout.count() || !running()) return output().contains(text);
        process_->waitForReadyRead(50);
    }
    return true;
}

QString launcher_process::log_text(const QString& working_directory) const
{
    // An explicit folder wins, then the folder of the last start, then the launcher folder.
    const auto base = working_directory.isEmpty()
                          ? (working_directory_.isEmpty() ? launcher_directory_ : working_directory_)
                          : working_directory;
    const QDir logs(base + QStringLiteral("/gamedata/Logs"));
    QString text;
    // Files named quilmar-launcher_* are joined in name order. A file that cannot be opened is
    // skipped.
    for (const auto& name : logs.entryList({QStringLiteral("quilmar-launcher_*")}, QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
    }
    return text;
}

bool launcher_process::wait_for_log(const QString& text, std::chrono::milliseconds timeout,
                                    const QString& working_directory)
{
    QElapsedTimer timer;
    timer.start();
    while (!log_text(working_directory).contains(text)) {
        if (timer.elapsed() >= timeout.count()) return false;
        // While the process runs, each pass waits up to 50 ms for it to end, which paces the
        // polling of the log files.
        if (process_ && process_->state() != QProcess::NotRunning) {
            process_->waitForFinished(50);
            output_ += process_->readAll();
        } else if (!running()) {
            return log_text(working_directory).contains(text);
        }
    }
    return true;
}

} // namespace morvek::test
