/*
 * Joins the login host taken from the service configuration and a page name into an https address
 * under /launcher/link/.
 */
#include "gui/src/panels/service_link.h"

#include "core/src/config/service_hosts.h"
#include "utils/src/text.h"

namespace morvek::gui {

QString service_link(const QString& page)
{
    return QStringLiteral("https://%1/launcher/link/%2")
        .arg(utils::to_qstring(core::service_hosts::login_host()), page);
}

} // namespace morvek::gui
