#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace morvek::platform {

// Opens a file for reading, or for reading and writing (created when missing), but only a regular
// file, and without ever waiting: a FIFO or a device would hold an ordinary open until some other
// program answers. A folder gives is_a_directory, any other kind of file no_such_device_or_address.
// The result is a descriptor for QFile::open(int, ...), which then owns it.
std::expected<int, std::error_code> open_regular_file(const std::filesystem::path& file, bool writable);

} // namespace morvek::platform
