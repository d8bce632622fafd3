/*
 * Fills the platform's file status from one stat result: its kind, size, bytes held, times, link
 * count and identity. The two look_at forms differ only in the call that fills the stat: fstatat
 * for a name, followed or not, or fstat for an open descriptor. Each failure comes back as the
 * errno of that call.
 */
#include "platform/src/file_status.h"

#include "platform/src/linux/file_mode.h"
#include "platform/src/linux/last_error.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace morvek::platform {

std::filesystem::file_type type_of_mode(mode_t mode)
{
    using type = std::filesystem::file_type;
    if (S_ISREG(mode)) return type::regular;
    if (S_ISDIR(mode)) return type::directory;
    if (S_ISLNK(mode)) return type::symlink;
    if (S_ISFIFO(mode)) return type::fifo;
    if (S_ISSOCK(mode)) return type::socket;
    if (S_ISBLK(mode)) return type::block;
    if (S_ISCHR(mode)) return type::character;
    // Any mode that none of the tests above match.
    return type::unknown;
}

std::int64_t mtime_ms_of(const struct stat& info)
{
    // Nanoseconds are cut, not rounded: 5 s and 999900000 ns give 5999 ms.
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

std::int64_t ctime_ns_of(const struct stat& info)
{
    // Whole seconds times a billion plus the nanoseconds: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

file_identity identity_of(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

namespace {

file_status status_of(const struct stat& info)
{
    file_status status;
    status.type = type_of_mode(info.st_mode);
    status.size = static_cast<std::int64_t>(info.st_size);
    // st_blocks counts units of 512 bytes whatever the file system's block size.
    status.allocated = static_cast<std::int64_t>(info.st_blocks) * 512;
    status.mtime_ms = mtime_ms_of(info);
    status.ctime_ns = ctime_ns_of(info);
    status.links = static_cast<std::uint64_t>(info.st_nlink);
    status.identity = identity_of(info);
    return status;
}

} // namespace

std::expected<file_status, std::error_code> look_at(const char* file, bool follow_link)
{
    struct stat info {};
    // Without follow_link, AT_SYMLINK_NOFOLLOW makes a link describe itself, so its type comes
    // back as symlink.
    if (::fstatat(AT_FDCWD, file, &info, follow_link ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return std::unexpected(last_error());
    }
    return status_of(info);
}

std::expected<file_status, std::error_code> look_at(int handle)
{
    struct stat info {};
    if (::fstat(handle, &info) != 0) return std::unexpected(last_error());
    return status_of(info);
}

} // namespace morvek::platform
