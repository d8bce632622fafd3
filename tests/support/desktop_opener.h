#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace morvek::test {

// A stand-in for whatever the desktop opens an address with (a browser, a file browser), on a
// desktop of the test's own: an X server, and a machine without a desktop environment around it,
// in a folder. A program started in environment() shows its windows on that server, and Qt's
// desktop services there start xdg-open, or without it the browser BROWSER names; xdg-open in
// turn finds the stand-in where it looks on such a machine. The stand-in records each start in
// records_file(): the address in its arguments, and the descriptors it holds.
//
// Nothing of the developer's desktop is used: every variable that leads Qt or xdg-open to a
// display, a desktop environment, a session bus, a browser or the user's own application entries
// is the test's or removed.
class desktop_opener {
public:
    // What names the stand-in: the default applications of the address's type (mimeapps.list and
    // the application's entry in the data folders), or the BROWSER variable, with no default
    // application of any type.
    enum class named_by_t { default_applications, browser_variable };

    explicit desktop_opener(const QString& folder);
    ~desktop_opener();
    desktop_opener(const desktop_opener&) = delete;
    desktop_opener& operator=(const desktop_opener&) = delete;

    // False (with a reason in error()) when the folder or the X server could not be set up.
    bool installed() const { return installed_; }
    const QString& error() const { return error_; }

    // The environment changed so that a program started in it opens addresses with the stand-in.
    QProcessEnvironment environment(QProcessEnvironment base, named_by_t named_by) const;

    // Where the stand-in records its starts (read_standin_records of support/local_service.h).
    QString records_file() const;

private:
    bool set_up();
    bool start_display();

    QString folder_;
    QProcess display_server_;
    QString display_;
    bool installed_ = false;
    QString error_;
};

} // namespace morvek::test
