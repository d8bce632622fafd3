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

// Gives the file at existing a second name, replacing a file that is there: a hard link where the
// file system has them, otherwise a synced copy renamed into place. Either way the new name holds
// the whole file or is left as it was, and existing is not touched.
std::error_code add_name(const std::filesystem::path& existing, const std::filesystem::path& name);

// Puts replacement at target and keeps the file that was there as backup. The backup is made
// first and the replacement follows in one rename, so that target names a whole file at every
// moment, wherever the process is stopped. With nothing at target there is only the rename. On
// failure target is as it was.
std::error_code replace_file_keeping_backup(const std::filesystem::path& replacement,
                                            const std::filesystem::path& target,
                                            const std::filesystem::path& backup);

// When target is missing and backup is a regular file, backup gets target's name again (and
// keeps its own): a replacement made the old way, moving target aside before renaming the new
// file onto it, can have been cut short between the two. True when a file was put back.
bool restore_from_backup(const std::filesystem::path& target, const std::filesystem::path& backup);

} // namespace morvek::platform
