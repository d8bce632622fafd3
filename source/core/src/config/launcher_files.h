#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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

// A file being saved is written beside itself under this suffix first, then renamed over.
inline constexpr std::string_view save_suffix = ".save_tmp";
// Where a save of the file is written before it replaces it; one left by a save that was cut short
// can go.
std::filesystem::path save_temporary(const std::filesystem::path& file);
// Where one process's save of a file that several launchers may save at once is written: the
// suffix, then the process's id and a token of the save's own, so that no two saves share a name
// and a leftover says whose it was.
std::filesystem::path own_save_temporary(const std::filesystem::path& file, std::int64_t process_id,
                                         std::string_view token);
// Whether name (a file name in the file's folder) is a temporary of a save of the file: the id of
// the process it names, or 0 for save_temporary's name, which names nobody.
std::optional<std::int64_t> save_temporary_owner(const std::filesystem::path& file, std::string_view name);
// The settings store locks the ini with a file of this suffix while it writes.
inline constexpr std::string_view lock_suffix = ".lock";

// Qt's plug-ins shipped with the launcher, in this folder below versioned_folder.
inline constexpr std::string_view plugins_folder = "plugins";

// Every file below the game folder that the launcher writes, for itself or for the client, with
// the temporary files of their saves: relative paths with "/" between elements.
std::vector<std::string> own_game_files();

} // namespace morvek::core::launcher_files
