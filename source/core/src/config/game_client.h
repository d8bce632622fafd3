#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What the launcher hands to the game client and its tools, and what it relies on in the client's
// installation. The client is not ours: it is only started, never waited for or read from. Paths
// are relative to the game folder, with "/" between elements.
namespace morvek::core::game_client {

// The client's executable: the program of the built-in server profile and the file whose
// fingerprint goes with a token request and into the report.
std::string executable_name();
// Why the program cannot be started, in words for the user; nothing when it looks startable
// (a regular file with an execute bit). The start itself can still fail.
std::optional<std::string> why_not_startable(const std::filesystem::path& program);
// The fixed first client argument.
std::string first_argument();
// The name of the server argument, followed by ":" and the current profile's argument value.
std::string server_argument_name();

// The one-time token argument is this prefix followed by the token; the user id comes next.
inline constexpr std::string_view token_argument_prefix = "-t:";
// The replay viewer is the client started with this in place of the token and user id.
inline constexpr std::string_view replay_argument = "-Replay";
// The client arguments after the server argument, in order; "-mf" only with mouse freedom off.
inline constexpr std::string_view code_page_argument = "-cp65001";
inline constexpr std::string_view key_argument = "-key";
inline constexpr std::string_view mouse_freedom_off_argument = "-mf";
inline constexpr std::string_view cpu_argument = "-cpu";
inline constexpr std::string_view window_lock_argument = "-wl";

// Files the launcher writes for the client. The option file is rewritten with every entry read,
// known or not; all three end their lines with CR LF.
inline constexpr std::string_view option_file = "SaveData/OptionInfo.lua";
inline constexpr std::string_view data_file_list = "qlnc.dat";
inline constexpr std::string_view user_ai_marker = "AI/_use_user_ai.dat";
inline constexpr std::string_view user_ai_marker_text = "USER_AI\n";

// Files the launcher reads from the client's installation.
inline constexpr std::string_view data_folder = "qodata";
inline constexpr std::string_view custom_pack = "qodata/custom.qzp";
inline constexpr std::string_view skin_pack = "qodata/skin.qzp";
inline constexpr std::string_view orid_library = "orid.dll";
// Its presence decides whether the user's own companion AI can be used.
inline constexpr std::string_view user_ai_script = "AI/USER_AI/AI.lua";

// The companion AI: the user's own folder, or the client's default one.
inline constexpr std::string_view user_ai_folder = "AI/USER_AI";
inline constexpr std::string_view default_ai_folder = "AI/quilmar";
// Looked for first in the AI folder; otherwise an executable whose name holds "config".
inline constexpr std::string_view ai_config_program = "config.exe";

struct ai_template {
    std::string_view target;
    std::string_view source;
};
// Copied into the default AI folder when the target is missing; never over an existing file.
inline constexpr std::array<ai_template, 2> ai_templates{{
    {"Config.lua", "Config_dist.lua"},
    {"SelectedMod.lua", "SelectedMod_dist.lua"},
}};

// Folders the client expects, created before each client start and before a game folder opens.
inline constexpr std::array<std::string_view, 9> folders{
    "Logs", "AI/USER_AI", "Chat", "emblem", "Replay", "SaveData", "ScreenShot", "skin", "Whisper"};

} // namespace morvek::core::game_client
