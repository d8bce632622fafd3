#pragma once

#include <QUrl>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvek::core {
class configuration;
}

// The addresses the launcher hands to the desktop's browser and file browser, and the rule for
// starting the companion AI's configuration program.
namespace morvek::app::links {

// The link pages of a server profile's web host (host[:port]): "faq", "help", "serverinfo",
// "tos", "gcreate".
inline constexpr std::string_view faq_page = "faq";
inline constexpr std::string_view help_page = "help";
inline constexpr std::string_view server_info_page = "serverinfo";
inline constexpr std::string_view tos_page = "tos";
inline constexpr std::string_view create_account_page = "gcreate";

// "https://<web_host>/launcher/link/<page>"; an empty or unusable host gives an invalid URL.
QUrl web_page(const std::string& web_host, std::string_view page);

// The control panel's account and character pages for an id, on its fixed host.
QUrl account_control_panel(int id);
QUrl character_control_panel(int id);

// A local folder as a file URL. Built by Qt rather than by pasting the path into "file:///", so
// an absolute path gets exactly one "file://" prefix and "#" or "?" in a name stay part of it.
QUrl folder(const std::filesystem::path& path);

// The game folder itself (empty sub-folder) or one below it, given as UTF-8 with "/".
std::filesystem::path game_folder(const core::configuration& configuration,
                                  const std::string& sub_folder);

// The companion AI's configuration program to start, when the search finds one that really
// lies inside the game's AI folders: a link or a linked folder that leads elsewhere is refused,
// so the button never starts a program planted outside them.
std::optional<std::filesystem::path> companion_config_program(const core::configuration& configuration);

// True when the file (links resolved) is a regular file inside the folder (links resolved).
bool lies_inside(const std::filesystem::path& file, const std::filesystem::path& folder);

} // namespace morvek::app::links
