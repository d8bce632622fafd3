#pragma once

#include <optional>
#include <string>

namespace morvek::platform {

// The version text Wine reports when the program runs under it; nothing otherwise.
std::optional<std::string> wine_version();

} // namespace morvek::platform
