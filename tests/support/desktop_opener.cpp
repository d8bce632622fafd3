#include "support/desktop_opener.h"

#include "support/local_service.h"
#include "support/wait_bounds.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace morvek::test {
namespace {

// The name of the stand-in's application entry: the one mimeapps.list makes the default.
constexpr auto entry_name = "standin_opener.desktop";

// Every variable by which Qt or xdg-open would find a desktop environment, a browser or the
// user's menu of applications; the stand-in's desktop sets its own.
constexpr const char* desktop_variables[] = {
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
    "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "DESKTOP", "XDG_MENU_PREFIX", "DEFAULT_BROWSER", "BROWSER",
    "WAYLAND_DISPLAY"};

bool write(const QString& file, const QString& text, QString& error)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    const auto bytes = text.toUtf8();
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size()) return true;
    error = QStringLiteral("cannot write ") + file;
    return false;
}

} // namespace

desktop_opener::desktop_opener(const QString& folder) : folder_(folder)
{
    installed_ = set_up() && start_display();
}

desktop_opener::~desktop_opener()
{
    if (display_server_.state() == QProcess::NotRunning) return;
    display_server_.terminate();
    if (!display_server_.waitForFinished(must_happen_within_ms)) display_server_.kill();
    display_server_.waitForFinished(must_happen_within_ms);
}

bool desktop_opener::set_up()
{
    const auto bin = folder_ + QStringLiteral("/bin");
    if (!install_standin(bin, QStringLiteral("standin.py"), &error_)) return false;
    const auto opener = bin + QStringLiteral("/opener");
    // Its records go where the test reads them, whatever record file the program that opens the
    // address names for stand-ins of its own.
    const bool written =
        write(opener,
              QStringLiteral("#!/bin/sh\nQUILMAR_STANDIN_RECORD='%1' QUILMAR_STANDIN_LINGER_MS=0 exec '%2' \"$@\"\n")
                  .arg(records_file(), bin + QStringLiteral("/standin.py")),
              error_)
        && write(folder_ + QStringLiteral("/defaults/data/applications/") + entry_name,
                 QStringLiteral("[Desktop Entry]\nType=Application\nName=Opener\nExec=%1 %u\n"
                                "MimeType=inode/directory;x-scheme-handler/http;x-scheme-handler/https;\n")
                     .arg(opener),
                 error_)
        && write(folder_ + QStringLiteral("/defaults/config/mimeapps.list"),
                 QStringLiteral("[Default Applications]\ninode/directory=%1\nx-scheme-handler/http=%1\n"
                                "x-scheme-handler/https=%1\n")
                     .arg(entry_name),
                 error_)
        // No mail capabilities: run-mailcap, where it is installed, opens no file.
        && write(folder_ + QStringLiteral("/mailcap"), {}, error_);
    if (!written) return false;
    if (!QFile::setPermissions(opener, QFile::permissions(opener) | QFileDevice::ExeOwner)) {
        error_ = QStringLiteral("cannot make %1 executable").arg(opener);
        return false;
    }
    // The system's application entries and defaults: none.
    if (!QDir().mkpath(folder_ + QStringLiteral("/none"))) {
        error_ = QStringLiteral("cannot create ") + folder_ + QStringLiteral("/none");
        return false;
    }
    return true;
}

// Qt's desktop services open nothing on the offscreen platform: a program that opens addresses
// shows its windows on an X server of its own (Debian's xvfb), which picks a free display.
bool desktop_opener::start_display()
{
    display_server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                   QStringLiteral("-screen"), QStringLiteral("0"),
                                                   QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                                   QStringLiteral("tcp")});
    if (!display_server_.waitForStarted(must_happen_within_ms)) {
        error_ = QStringLiteral("Xvfb: ") + display_server_.errorString();
        return false;
    }
    const QDeadlineTimer deadline(must_happen_within);
    while (!display_server_.canReadLine()) {
        if (!display_server_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            error_ = QStringLiteral("Xvfb named no display: ")
                     + QString::fromLocal8Bit(display_server_.readAllStandardError());
            return false;
        }
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(display_server_.readLine().trimmed());
    return true;
}

QProcessEnvironment desktop_opener::environment(QProcessEnvironment base, named_by_t named_by) const
{
    for (const auto* name : desktop_variables) base.remove(QString::fromLatin1(name));
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    base.insert(QStringLiteral("DISPLAY"), display_);
    // The X keyboard library copies names with strndup from buffers that end without a zero
    // byte, as strndup allows; the strict check of a sanitized build would take that for an
    // overflow.
    if (base.contains(QStringLiteral("ASAN_OPTIONS"))) {
        base.insert(QStringLiteral("ASAN_OPTIONS"),
                    base.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
    }
    const auto none = folder_ + QStringLiteral("/none");
    base.insert(QStringLiteral("XDG_CONFIG_DIRS"), none);
    base.insert(QStringLiteral("XDG_DATA_DIRS"), none);
    base.insert(QStringLiteral("MAILCAPS"), folder_ + QStringLiteral("/mailcap"));
    // xdg-open asks the session bus whether a GNOME session runs: here there is none to ask.
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                QStringLiteral("unix:path=") + none + QStringLiteral("/bus"));
    switch (named_by) {
    case named_by_t::default_applications:
        base.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_ + QStringLiteral("/defaults/config"));
        base.insert(QStringLiteral("XDG_DATA_HOME"), folder_ + QStringLiteral("/defaults/data"));
        break;
    case named_by_t::browser_variable:
        base.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_ + QStringLiteral("/plain/config"));
        base.insert(QStringLiteral("XDG_DATA_HOME"), folder_ + QStringLiteral("/plain/data"));
        base.insert(QStringLiteral("BROWSER"), folder_ + QStringLiteral("/bin/opener"));
        break;
    }
    return base;
}

QString desktop_opener::records_file() const
{
    return folder_ + QStringLiteral("/openings.jsonl");
}

} // namespace morvek::test
