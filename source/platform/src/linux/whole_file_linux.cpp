#include "platform/src/whole_file.h"

#include "platform/src/descriptor.h"
#include "platform/src/file_replace.h"
#include "platform/src/linux/last_error.h"
#include "platform/src/linux/regular_file_flags.h"
#include "platform/src/linux/temporary_file.h"
#include "platform/src/new_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvek::platform {
namespace {

namespace fs = std::filesystem;

fs::path folder_of(const fs::path& file)
{
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// The bits asked for; else those of the regular file being replaced, so that a file the user keeps
// private stays private; else a new file's usual bits.
fs::perms final_permissions(const fs::path& file, const whole_file_options& options)
{
    if (options.permissions) return *options.permissions & fs::perms::all;
    struct stat replaced {};
    if (::lstat(file.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
        return static_cast<fs::perms>(replaced.st_mode) & fs::perms::all;
    }
    return usual_new_file_permissions();
}

std::error_code write_all(int handle, std::string_view content)
{
    while (!content.empty()) {
        const auto written = ::write(handle, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (written == 0) return std::make_error_code(std::errc::io_error);
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Removes a regular temporary unless a write holds its lock. The lock taken here is held through
// the removal, and a writer checks that its new file still has its name once it has the lock, so
// that a file created a moment ago is never taken for a leftover.
bool remove_unless_held(const fs::path& path)
{
    const int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | regular_file_flags);
    if (handle < 0) return false;
    const bool held = ::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    const bool removed = !held && same_file(handle, path) && ::unlink(path.c_str()) == 0;
    ::close(handle);
    return removed;
}

bool remove_name(const fs::path& path)
{
    if (::unlink(path.c_str()) == 0) return true;
    return (errno == EISDIR || errno == EPERM) && ::rmdir(path.c_str()) == 0;
}

// Whether file is a regular file of one name (no link) that holds exactly content with the bits
// the write would give it.
bool holds_already(const fs::path& file, std::string_view content, const whole_file_options& options)
{
    const owned_descriptor handle(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | regular_file_flags));
    struct stat info {};
    if (!handle.is_open() || ::fstat(handle.get(), &info) != 0) return false;
    // A regular file keeps its own bits unless others are asked for.
    const auto bits = static_cast<fs::perms>(info.st_mode) & fs::perms::all;
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || static_cast<std::uint64_t>(info.st_size) != content.size()
        || (options.permissions && bits != (*options.permissions & fs::perms::all))) {
        return false;
    }
    char buffer[16384];
    for (std::int64_t offset = 0; !content.empty();) {
        const auto want = static_cast<std::int64_t>(std::min(sizeof buffer, content.size()));
        const auto got = read_at(handle.get(), offset, buffer, want);
        if (!got || *got != want || content.substr(0, static_cast<std::size_t>(want)) != std::string_view(buffer, want)) {
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(want));
        offset += want;
    }
    return true;
}

} // namespace

bool remove_dead_temporary(const fs::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) ? remove_unless_held(path) : remove_name(path);
}

std::vector<fs::path> remove_dead_temporaries(const fs::path& file, std::string_view suffix)
{
    std::error_code ec;
    std::vector<fs::path> candidates;
    for (fs::directory_iterator it(folder_of(file), ec), end; !ec && it != end; it.increment(ec)) {
        if (is_temporary_of(file, suffix, it->path().filename().string())) candidates.push_back(it->path());
    }
    std::vector<fs::path> removed;
    for (const auto& candidate : candidates) {
        if (remove_dead_temporary(candidate)) removed.push_back(candidate);
    }
    return removed;
}

std::error_code write_whole_file(const fs::path& file, std::string_view content, std::string_view temporary_suffix,
                                 const whole_file_options& options)
{
    if (options.leave_if_same && options.backup.empty() && holds_already(file, content, options)) {
        remove_dead_temporaries(file, temporary_suffix);
        return {};
    }
    return write_whole_file(
        file, [content](const whole_file_write& write) { return write(content); }, temporary_suffix, options);
}

std::error_code write_whole_file(const fs::path& file, const whole_file_producer& produce,
                                 std::string_view temporary_suffix, const whole_file_options& options)
{
    remove_dead_temporaries(file, temporary_suffix);
    auto made = create_temporary([&] { return fresh_temporary(file, temporary_suffix); });
    if (!made) return made.error();
    const int handle = made->handle();
    if (auto failed = produce([handle](std::string_view piece) { return write_all(handle, piece); })) return failed;
    if (::fchmod(handle, static_cast<mode_t>(final_permissions(file, options))) != 0) return last_error();
    // A backup is kept only of a file that must survive a crash.
    const bool durable = options.durable || !options.backup.empty();
    if (durable) {
        if (auto failed = sync_descriptor(handle)) return failed;
    }
    const auto replaced = options.backup.empty()
                              ? rename_into_place(made->path(), file, durable)
                              : replace_file_keeping_backup(made->path(), file, options.backup, temporary_suffix);
    // Only a failed sync of the folder leaves the file in place: the temporary's name is gone.
    std::error_code ec;
    if (!replaced || fs::symlink_status(made->path(), ec).type() == fs::file_type::not_found) made->mark_renamed();
    return replaced;
}

} // namespace morvek::platform
