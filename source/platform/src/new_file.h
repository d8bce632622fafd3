#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace morvek::platform {

// Creates the file for writing, but only as a new file: whatever is at the path already, a link
// above all, makes it fail (file_exists), so that nothing is ever written through a name that
// someone else placed. The result is a descriptor for QFile::open(int, ...).
std::expected<int, std::error_code> create_new_file(const std::filesystem::path& file);

} // namespace morvek::platform
