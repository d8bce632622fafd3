#include "core/src/config/service_hosts.h"

#include "core/src/crypto/builtin_text.h"

#include <QString>
#include <QtGlobal>

namespace morvek::core::service_hosts {
namespace {

std::string from_environment(const char* name)
{
    return qEnvironmentVariable(name).trimmed().toStdString();
}

} // namespace

std::string api_host()
{
    auto host = from_environment("QUILMAR_API_HOST");
    return host.empty() ? builtin::api_host() : host;
}

std::string patch_url()
{
    auto url = from_environment("QUILMAR_PATCH_URL");
    if (url.empty()) return "https://" + builtin::patch_host();
    while (url.ends_with('/')) url.pop_back();
    return url;
}

std::string web_host()
{
    auto host = from_environment("QUILMAR_WEB_HOST");
    return host.empty() ? builtin::api_host() : host;
}

std::string login_host()
{
    auto host = from_environment("QUILMAR_WEB_HOST");
    return host.empty() ? builtin::login_host() : host;
}

std::string control_panel_host()
{
    auto host = from_environment("QUILMAR_WEB_HOST");
    return host.empty() ? builtin::control_panel_host() : host;
}

} // namespace morvek::core::service_hosts
