#pragma once

#include <string>

// The service's hosts: the built-in ones, unless the environment names others for staging and
// tests (QUILMAR_API_HOST, QUILMAR_PATCH_URL, QUILMAR_WEB_HOST). Read anew on every call.
namespace morvek::core::service_hosts {

// host[:port] of the web API.
std::string api_host();
// Base URL of the patch server, without a trailing slash.
std::string patch_url();
// host[:port] of the service's pages: the built-in server profile's link pages.
std::string web_host();
// host[:port] of the account creation, password and guest-account pages.
std::string login_host();
// host[:port] of the control panel's account and character pages.
std::string control_panel_host();

} // namespace morvek::core::service_hosts
