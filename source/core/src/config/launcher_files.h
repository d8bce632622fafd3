#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where the launcher keeps its own files. They lie among the game's files, in folders a patch
// server may manage, so the patcher must know them as the launcher's and never as game data.
namespace morvek::core::launcher_files {

// The launcher's executable, in the launcher folder.
inline constexpr std::string_view executable = "Quilmar-Launcher";
// The folder beside the executable that holds what this launcher version ships with it.
inline constexpr std::string_view versioned_folder = "Quilmar-Launcher-005000010";
// The game folder, below the launcher folder.
inline constexpr std::string_view game_folder = "gamedata";
// The local patch databases of the game data and of the launcher's own files, below the launcher
// folder.
inline constexpr std::string_view client_db = "gamedata/quilmar-client.qldb";
inline constexpr std::string_view launcher_db = "gamedata/quilmar-launcher.qldb";
// The log files, below the launcher folder: one a run, named with this prefix.
inline constexpr std::string_view logs_folder = "gamedata/Logs";
inline constexpr std::string_view log_file_prefix = "quilmar-launcher_";
// The launcher's settings, below the game folder.
inline constexpr std::string_view ini_file = "qodata/quilmarconfig.ini";
// A self-update writes the new launcher beside the running one under the first suffix and keeps
// the one it replaces under the second.
inline constexpr std::string_view update_temporary_suffix = ".tmp";
inline constexpr std::string_view update_backup_suffix = ".bak";

// A file the launcher writes whole is written beside itself first, under its name with this
// suffix and a name of the write's own after it (platform::write_whole_file).
inline constexpr std::string_view save_suffix = ".save_tmp";
// Qt's settings store locked the ini with a file of this suffix while it wrote; older launchers
// left it there.
inline constexpr std::string_view lock_suffix = ".lock";

// Qt's plug-ins shipped with the launcher, in this folder below versioned_folder.
inline constexpr std::string_view plugins_folder = "plugins";

// Every file below the game folder that the launcher writes, for itself or for the client:
// relative paths with "/" between elements. The temporaries of their saves begin with their names.
std::vector<std::string> own_game_files();

} // namespace morvek::core::launcher_files
