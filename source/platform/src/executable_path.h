#pragma once

#include <filesystem>
#include <optional>

namespace morvek::platform {

// The running program's own file, or nothing when the system cannot tell.
std::optional<std::filesystem::path> executable_path();

} // namespace morvek::platform
