#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace morvek::core {

// Why a file the launcher keeps for itself or for the client must not be read or replaced: it is
// there but is no regular file (a folder, a FIFO, a device), or it cannot be read. Empty when it
// is a readable regular file or missing. Never waits, whatever stands at the path.
std::error_code settings_file_refusal(const std::filesystem::path& file);

// Writes the content into the file's save temporary, made anew in place of whatever stood at its
// name but a folder, and closes it. Empty on success, else the reason; a temporary that was
// written in part is removed.
std::string write_save_temporary(const std::filesystem::path& temporary, std::string_view content);

} // namespace morvek::core
