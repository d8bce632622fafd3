#include "app/src/entry.h"
#include "platform/src/executable_path.h"
#include "platform/src/signals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Started programs outlive us; a write to a pipe whose reader is gone must not end the launcher.
    morvek::platform::ignore_broken_pipe_signal();

    if (const auto executable = morvek::platform::executable_path()) {
        morvek::app::use_bundled_plugins(*executable);
    }

    QApplication application(argc, argv);
    morvek::app::configure_logging();

    // CONTROLLER: construct the application controller here (no parent) and call its init();
    // it is destroyed after the event loop, before the application object.

    return QApplication::exec();
}
