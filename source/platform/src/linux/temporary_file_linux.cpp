/*
 * Creates a temporary under fresh names and locks it exclusively, so that a cleaner can tell a
 * write under way from a leftover. Its name goes with the object unless it was marked renamed or
 * released. Creation tries another name when the name is taken or a cleaner got the lock first.
 */
#include "platform/src/linux/temporary_file.h"

#include "platform/src/new_file.h"
#include "platform/src/whole_file.h"

#include <cerrno>
#include <utility>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvek::platform {

namespace fs = std::filesystem;

bool same_file(int handle, const fs::path& path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(handle, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

temporary::temporary(fs::path path, int handle) : path_(std::move(path)), handle_(handle) {}

temporary::temporary(temporary&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)), renamed_(other.renamed_),
      permissions_(other.permissions_)
{
}

temporary::~temporary()
{
    if (handle_ < 0) return;
    // The name goes before the descriptor closes, so the lock is still held while it is removed.
    if (!renamed_) ::unlink(path_.c_str());
    ::close(handle_);
}

int temporary::release()
{
    renamed_ = true;
    return std::exchange(handle_, -1);
}

std::expected<temporary, std::error_code> create_temporary(const std::function<fs::path()>& fresh_name,
                                                           fs::perms permissions)
{
    std::error_code refused;
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        auto path = fresh_name();
        const auto created = create_new_file(path, permissions);
        if (!created) {
            refused = created.error();
            // Any error but an existing name ends the attempts, and that error is returned.
            if (refused != std::errc::file_exists) break;
            continue;
        }
        const int handle = *created;
        // Owned at once, so an attempt abandoned below unlinks its name and closes its descriptor.
        temporary made(std::move(path), handle);
        // A file system without locks still takes the write; only a cleaner could then mistake it
        // for a leftover.
        if (::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
        // A cleaner that locked it first has removed its name meanwhile: no name is left to it.
        struct stat info {};
        if (::fstat(handle, &info) != 0 || info.st_nlink == 0) continue;
        made.permissions_ = static_cast<fs::perms>(info.st_mode) & fs::perms::all;
        return made;
    }
    // When every attempt lost to a cleaner after creating, file_exists is reported.
    return std::unexpected(refused ? refused : std::make_error_code(std::errc::file_exists));
}

} // namespace morvek::platform
