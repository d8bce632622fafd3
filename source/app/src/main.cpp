#include "app/src/controller/app_controller.h"
#include "app/src/entry.h"
#include "platform/src/executable_path.h"
#include "platform/src/sign_of_life.h"
#include "platform/src/signals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Started programs outlive us; a write to a pipe whose reader is gone must not end the launcher.
    morvek::platform::ignore_broken_pipe_signal();
    // A launcher that restarted us waits to see us run; nothing we start may hold its pipe.
    morvek::platform::take_sign_of_life_channel();

    // Taken before anything can move the running file aside; a restart starts this path.
    if (const auto executable = morvek::platform::executable_path()) {
        morvek::app::use_bundled_plugins(*executable);
    }

    QApplication application(argc, argv);
    morvek::app::configure_logging();
    morvek::app::warn_about_demo_signing_key();

    int result = 0;
    {
        // Destroyed after the event loop and before the application object: the updater stops
        // and joins its threads first, the user interface goes with the controller.
        morvek::app::app_controller controller;
        controller.init();
        morvek::platform::report_sign_of_life();
        result = QApplication::exec();
    }
    return result;
}
