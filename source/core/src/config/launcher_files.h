#pragma once

#include <filesystem>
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
// The log files, below the game folder: one a run, named with this prefix.
inline constexpr std::string_view logs_folder = "Logs";
inline constexpr std::string_view log_file_prefix = "quilmar-launcher_";
// The launcher's settings, below the game folder.
inline constexpr std::string_view ini_file = "qodata/quilmarconfig.ini";
// A self-update writes the new launcher beside the running one under temporaries of this suffix
// and keeps the one it replaces under the second, itself staged under the first.
inline constexpr std::string_view update_temporary_suffix = ".tmp";
inline constexpr std::string_view update_backup_suffix = ".bak";

// Where a self-update keeps the launcher it replaces.
std::filesystem::path backup_of(const std::filesystem::path& launcher);

// A file the launcher writes whole is written beside itself first, under its name with this
// suffix and a name of the write's own after it (platform::write_whole_file).
inline constexpr std::string_view save_suffix = ".save_tmp";
// A game file that has other names besides its own (hard links) is copied into its folder before
// the update writes into it, so that the other names keep their bytes (platform::take_own_copy):
// under this suffix with a name of the copy's own after it and nothing before it
// (platform::fresh_temporary_in), so that the name fits whatever the file's; earlier launchers put
// the file's name before it. Any folder below the launcher folder may hold such a copy.
inline constexpr std::string_view own_copy_suffix = ".own_tmp";
// Qt's settings store locked the ini with a file of this suffix while it wrote; older launchers
// left it there.
inline constexpr std::string_view lock_suffix = ".lock";

// Qt's plug-ins shipped with the launcher, in this folder below versioned_folder.
inline constexpr std::string_view plugins_folder = "plugins";

// One name below the launcher folder that is the launcher's.
struct own_name {
    // Relative to the launcher folder, with "/" between elements.
    std::string path;
    // The suffix of the temporaries its writes stage beside it (platform::write_whole_file,
    // platform::add_name); empty where nothing is staged for it.
    std::string_view temporary_suffix;
};

// Every name below the launcher folder that the launcher writes, stages or keeps, for itself or
// for the client: its executable and that one's backup, the local databases, its settings and the
// files it writes for the client, an old lock of the settings, the logs; and, with an empty path
// standing for any file, the copies staged of game files. They lie among the game's files, in
// folders a patch server may manage, so the patcher must leave them alone, whatever a server
// lists. Made of the names and suffixes above, which each writer takes.
const std::vector<own_name>& own_names();

// Whether the path is the file, lies below it (a folder someone put in its place), or is one of
// the temporaries that writes of the file with the suffix stage (platform::is_temporary_of), or lies
// below one. An empty file stands for any file: the path is then one of the temporaries staged in
// whatever folder (platform::is_temporary_in_folder), or lies below one. Paths relative to one
// folder, "/" between elements.
bool is_or_stages(std::string_view path, std::string_view file, std::string_view temporary_suffix);

// Whether the path, relative to the launcher folder, is one of own_names in the sense of
// is_or_stages.
bool is_own_path(std::string_view path);

// Whether a file's name (one element of a path) is a copy staged for a game file with other names,
// in this launcher's way or an earlier one's: a copy that no running update holds is a leftover of
// one cut short.
bool is_own_copy(std::string_view name);

} // namespace morvek::core::launcher_files
