/*
 * Counts processes tied to a folder by scanning /proc. A process counts once if any of its
 * NUL-separated arguments, or its working directory, is the folder or lies below it, under the
 * given spelling or the canonical one. wait_until_none_runs_from polls that count through
 * QTest::qWaitFor, which keeps processing events, until the count reaches zero or the timeout
 * passes.
 */
#include "support/running_programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace morvek::test {
namespace {

// The arguments of a process, NUL-separated as the system keeps them; empty when it is gone.
QByteArray command_line(const QString& pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool names_a_path_inside(const QByteArray& arguments, const QByteArray& folder)
{
    for (const auto& argument : arguments.split('\0')) {
        // Requiring "/" after the folder keeps "/tmp/ab" from matching the folder "/tmp/a".
        if (argument == folder || argument.startsWith(folder + '/')) return true;
    }
    return false;
}

} // namespace

int programs_running_from(const QString& folder)
{
    const auto canonical = QFileInfo(folder).canonicalFilePath();
    const auto paths = {folder.toUtf8(), canonical.toUtf8()};
    int count = 0;
    for (const auto& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        pid.toLongLong(&number);
        if (!number) continue;
        const auto arguments = command_line(pid);
        const auto folder_of_work = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget().toUtf8();
        for (const auto& path : paths) {
            // canonicalFilePath is empty when the folder does not exist, and that spelling is then
            // skipped.
            if (path.isEmpty()) continue;
            if (names_a_path_inside(arguments, path) || names_a_path_inside(folder_of_work, path)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

bool wait_until_none_runs_from(const QString& folder, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor([&] { return programs_running_from(folder) == 0; }, static_cast<int>(timeout.count()));
}

} // namespace morvek::test
