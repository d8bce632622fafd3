#pragma once

#include <cstdint>
#include <span>
#include <string>

// Texts the program carries built in but keeps out of its plain data: they are stored scrambled and
// put together only when asked for. None of them is ever written to a log.
namespace morvek::core::builtin {

// The service's web API host; also the host of the built-in server profile's link pages.
std::string api_host();
// The patch server's fixed host.
std::string patch_host();
// The host of the account creation, password and guest-account pages.
std::string login_host();
// The host of the service's control panel (account and character pages).
std::string control_panel_host();
// The service's web domain, the organisation domain of the program.
std::string organization_domain();

// The game client's executable file name in the game folder (nine characters).
std::string client_executable();
// The game client's fixed first argument (six characters).
std::string client_first_argument();
// The name of the game client's server argument (eight characters); the value follows a ":".
std::string client_server_argument_name();
// The built-in server profile's argument value (twelve characters).
std::string profile_argument();

// Writes the second half of the stored login's key into the caller's (wiped) buffer.
void local_key_half(std::span<std::uint8_t, 16> out) noexcept;
// Whether this build uses the default second half, so it reads logins stored by default builds.
bool local_key_half_is_default() noexcept;

} // namespace morvek::core::builtin
