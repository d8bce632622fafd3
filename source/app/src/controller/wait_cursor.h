#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace morvek::app {

// Qt's wait cursor over the launcher's windows while it lives: the player sees that what was asked
// is under way, though the window stays live meanwhile.
class wait_cursor {
public:
    wait_cursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~wait_cursor() { QGuiApplication::restoreOverrideCursor(); }
    wait_cursor(const wait_cursor&) = delete;
    wait_cursor& operator=(const wait_cursor&) = delete;
};

} // namespace morvek::app
