#pragma once

#include "core/src/config/option_data.h"
#include "utils/src/error.h"

#include <cstddef>
#include <filesystem>

namespace morvek::core {

// Lines longer than this are reported (shortened) and dropped unread: the client never writes one,
// and a file that holds them is not one it wrote.
inline constexpr std::size_t max_option_line_length = 4096;

// Reads the option file: assignments to the two tables, empty lines and "--" comments. Other
// lines are dropped, and logged once with their count. A missing file is file_not_found; one that
// cannot be read, or is no regular file, gives the system's reason (never waiting on a FIFO); one
// larger than max_settings_file_bytes is file_too_large, and nothing of it is read.
utils::result<option_data> load_option_file(const std::filesystem::path& path);

// Writes every entry, each table followed by an empty line, with CR LF line ends, whole
// (platform::write_whole_file), so a failed write leaves the old file.
// Failure is win32_object_failed, with the reason logged.
utils::result<void> save_option_file(const option_data& data, const std::filesystem::path& path);

} // namespace morvek::core
