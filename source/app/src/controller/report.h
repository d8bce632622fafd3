#pragma once

#include "core/src/config/context.h"
#include "utils/src/file_hash.h"

#include <QDateTime>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace morvek::core {
class configuration;
class sysinfo;
} // namespace morvek::core

// The plain-text report a player saves for support: what is installed, in which version, on
// which system and where.
namespace morvek::app::report {

inline constexpr std::string_view product_title = "Quilmar Online";

// The client executable, "orid.dll", "qodata/custom.qzp" and "qodata/skin.qzp", in that order.
using file_hashes = std::array<const utils::file_hash*, 4>;

// The first block: title, launcher version, the UTC time, the four fingerprints (an empty line
// for a file that was not read, or for a missing record), a rule of 64 "=", then each
// component's report text in the map's order.
std::string version_checker_log(std::string_view launcher_version, const file_hashes& hashes,
                                const core::context::component_version_map& components,
                                const QDateTime& now);

// "System Info: <os name> / <os version> (<kernel>)", "Game Directory: ..." and
// "Launcher Directory: ..." (forward slashes), each with its line feed.
std::string system_lines(const core::sysinfo& system, const core::configuration& configuration,
                         std::string_view kernel_version);

// The whole file: the version checker log, a line feed, then the system lines.
std::string report_text(const std::string& version_checker_log, const std::string& system_lines);

// "Quilmar Online Report.txt" in the home folder, in the platform's separators.
std::filesystem::path default_file();

// Writes the text as a text file (line feeds become the platform's line ends), replacing what
// the file held. False when the file cannot be opened, written or closed.
bool write(const std::filesystem::path& file, const std::string& text);

} // namespace morvek::app::report
