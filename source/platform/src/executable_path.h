#pragma once

#include <filesystem>
#include <optional>

namespace morvek::platform {

// The running program's own file as it was when first asked, or nothing when the system cannot
// tell. The program asks first thing at start: a self-update later moves the running file aside,
// after which the system would name the backup, yet the restart must start the new file at the
// original path.
std::optional<std::filesystem::path> executable_path();

// What the system says right now; each platform implements it.
std::optional<std::filesystem::path> read_executable_path();

} // namespace morvek::platform
