#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace morvek::core {

// The most a settings file of the launcher or the client may hold (OptionInfo.lua, the ini,
// qlnc.dat). What they write is a few kilobytes: the client's option file, the largest, has one
// short line for each of its hundred-odd options, and keeps unknown ones. A thousand lines at the
// longest line the option reader takes (4 KiB) is 4 MiB; a file beyond that was not written by
// either program, and reading it would hold the window's thread before the window shows.
inline constexpr std::int64_t max_settings_file_bytes = std::int64_t{4} << 20;

// Why a file the launcher keeps for itself or for the client must not be read or replaced: it is
// there but is no regular file (a folder, a FIFO, a device), it cannot be read, or it is larger
// than max_settings_file_bytes. Empty when it is a readable regular file of a settings file's size
// or missing. Never waits, whatever stands at the path.
std::error_code settings_file_refusal(const std::filesystem::path& file);

// Writes a settings file whole, beside itself first (platform::write_whole_file); one that already
// says the same is left alone, as the save at every start mostly finds them.
std::error_code write_settings_file(const std::filesystem::path& file, std::string_view content);

} // namespace morvek::core
