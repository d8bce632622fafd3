#include "core/src/config/service_hosts.h"

#include "core/src/crypto/builtin_text.h"

#include <QString>
#include <QtGlobal>

namespace morvek::core::service_hosts {
namespace {

// Where the environment names a host for the pages, it serves all of them: the link pages, the
// login pages and the control panel.
constexpr const char* web_host_variable = "QUILMAR_WEB_HOST";

// The environment's value, or the built-in one where the environment names none.
std::string from_environment(const char* name, std::string (*builtin)())
{
    auto value = qEnvironmentVariable(name).trimmed().toStdString();
    return value.empty() ? builtin() : value;
}

std::string builtin_patch_url()
{
    return "https://" + builtin::patch_host();
}

} // namespace

std::string api_host()
{
    return from_environment("QUILMAR_API_HOST", builtin::api_host);
}

std::string patch_url()
{
    auto url = from_environment("QUILMAR_PATCH_URL", builtin_patch_url);
    while (url.ends_with('/')) url.pop_back();
    return url;
}

std::string web_host()
{
    return from_environment(web_host_variable, builtin::api_host);
}

std::string login_host()
{
    return from_environment(web_host_variable, builtin::login_host);
}

std::string control_panel_host()
{
    return from_environment(web_host_variable, builtin::control_panel_host);
}

} // namespace morvek::core::service_hosts
