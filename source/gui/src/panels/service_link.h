#pragma once

#include <QString>

namespace morvek::gui {

// The secure address of one of the launcher's pages on the service's login host, e.g.
// service_link("mcreate") for account creation.
QString service_link(const QString& page);

} // namespace morvek::gui
