#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

// The steps that put a file at a name. Wherever a name is staged first, it is a temporary of the
// target made new for this step alone (platform::fresh_temporary with the caller's suffix, created
// exclusively and never through a link), so that nothing placed beside the target can stand in
// the way or be written through; a failed step leaves no temporary. Every step ends by syncing the
// target's folder, and a failed sync fails the step: the rename may not survive a crash.
namespace morvek::platform {

// Moves from over to, replacing a file that is there. Within one file system the replacement is a
// single step: a reader sees the old file or the new one, never a mix. Across file systems the
// data is copied into a temporary beside the target first and then renamed over it, and from is
// removed.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                             std::string_view temporary_suffix);

// Gives the file at existing a second name, replacing a file that is there: a hard link where the
// file system has them, otherwise a synced copy with existing's permission bits. Either way it is
// made under a temporary name and renamed into place, so the new name holds the whole file or is
// left as it was, and existing is not touched.
std::error_code add_name(const std::filesystem::path& existing, const std::filesystem::path& name,
                         std::string_view temporary_suffix);

// Puts replacement at target and keeps the file that was there as backup. The backup is made
// first and the replacement follows in one rename, so that target names a whole file at every
// moment, wherever the process is stopped. With nothing at target there is only the rename. On
// failure target is as it was.
std::error_code replace_file_keeping_backup(const std::filesystem::path& replacement,
                                            const std::filesystem::path& target,
                                            const std::filesystem::path& backup, std::string_view temporary_suffix);

// When target is missing and backup is a regular file, backup gets target's name again (and
// keeps its own): a replacement made the old way, moving target aside before renaming the new
// file onto it, can have been cut short between the two. True when a file was put back.
bool restore_from_backup(const std::filesystem::path& target, const std::filesystem::path& backup,
                         std::string_view temporary_suffix);

// Makes the regular file open at handle, which name leads to, a file of name's own before it is
// written: a copy of its bytes, with its permission bits, is made new in name's folder under a
// temporary name of its own (fresh_temporary_in with the suffix, which fits whatever name's length)
// and takes name in one step, so that the file's other names (hard links) keep it as it was. The
// copy's descriptor, open for reading and writing. On failure name is as it was and no temporary
// is left; a temporary that a crash left is for whoever lists the folder next
// (remove_dead_temporary). Not synced: the caller writes into the copy at once and records it as
// not yet current.
std::expected<int, std::error_code> take_own_copy(int handle, const std::filesystem::path& name,
                                                  std::string_view temporary_suffix);

// Renames from to to within one folder and syncs the folder: the last step of every replacement.
// Without durable the folder is not synced, for a file that nothing reads after a crash.
std::error_code rename_into_place(const std::filesystem::path& from, const std::filesystem::path& to,
                                  bool durable = true);

} // namespace morvek::platform
