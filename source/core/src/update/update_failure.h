#pragma once

#include <QMetaType>

namespace morvek::core {

// What ended an update, so that the user is told the right thing: a file that the patch server or
// the network did not deliver says nothing about the launcher being too old, and trying again
// later may well succeed; a failure on this machine (a full disk, a refused launcher) does not
// pass by itself.
enum class update_failure_t {
    on_this_machine,
    from_the_server,
};

} // namespace morvek::core

Q_DECLARE_METATYPE(morvek::core::update_failure_t)
