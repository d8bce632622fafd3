#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace morvek::platform {

// Creates the file for writing (and reading back), but only as a new file: whatever is at the path
// already, a link above all, makes it fail (file_exists), so that nothing is ever written through a
// name that someone else placed. What it creates is an empty regular file, which needs no look to
// tell. The result is a descriptor for QFile::open(int, ...).
std::expected<int, std::error_code> create_new_file(const std::filesystem::path& file);

// The same with the permission bits given (the umask still applies), for a file that must not be
// readable by others while it is written.
std::expected<int, std::error_code> create_new_file(const std::filesystem::path& file,
                                                    std::filesystem::perms permissions);

// The bits a file created new gets by default: 0666 less the process's umask.
std::filesystem::perms usual_new_file_permissions();

} // namespace morvek::platform
