#pragma once

#include <filesystem>
#include <system_error>

namespace morvek::platform {

// Moves from over to, replacing a file that is there. Within one file system the replacement is a
// single step: a reader sees the old file or the new one, never a mix. Across file systems the
// data is copied beside the target first and then renamed over it, and from is removed.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes the file's data and size to the disk, so that a rename that follows cannot be found
// after a crash pointing at an empty or partial file.
std::error_code sync_file(const std::filesystem::path& file);

} // namespace morvek::platform
