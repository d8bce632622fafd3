#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Where the launcher keeps its own files. They lie among the game's files, in folders a patch
// server may manage, so the patcher must know them as the launcher's and never as game data.
namespace morvek::core::launcher_files {

// The game folder, below the launcher folder.
inline constexpr std::string_view game_folder = "gamedata";
// The launcher's settings, below the game folder.
inline constexpr std::string_view ini_file = "qodata/quilmarconfig.ini";
// A file being saved is written beside itself under this suffix first, then renamed over.
inline constexpr std::string_view save_suffix = ".save_tmp";
// Where a save of the file is written before it replaces it; one left by a save that was cut short
// can go.
std::filesystem::path save_temporary(const std::filesystem::path& file);
// The settings store locks the ini with a file of this suffix while it writes.
inline constexpr std::string_view lock_suffix = ".lock";

// A self-update writes the new launcher beside the running one under the first suffix, and keeps
// the one it replaced under the second.
inline constexpr std::string_view self_update_temporary_suffix = ".tmp";
inline constexpr std::string_view self_update_backup_suffix = ".bak";

// Every file below the game folder that the launcher writes, for itself or for the client, with
// the temporary files of their saves: relative paths with "/" between elements.
std::vector<std::string> own_game_files();

} // namespace morvek::core::launcher_files
