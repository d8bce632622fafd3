/*
 * Opens a path only when it proves to be a regular file. Size, modification time, identity, change
 * time and link count are taken from that same descriptor's status, so they describe exactly the
 * file that was opened and not whatever the name leads to a moment later. The shorter form follows
 * links and hands back just the descriptor.
 */
#include "platform/src/regular_file.h"

#include "platform/src/linux/file_mode.h"
#include "platform/src/linux/last_error.h"
#include "platform/src/linux/regular_file_flags.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvek::platform {

std::expected<int, std::error_code> open_regular_file(const std::filesystem::path& file, bool writable)
{
    auto opened = open_regular_file(file, writable, true);
    if (!opened) return std::unexpected(opened.error());
    return opened->handle;
}

std::expected<opened_file, std::error_code> open_regular_file(const std::filesystem::path& file, bool writable,
                                                              bool follow_link, bool create)
{
    // A read-only open never creates, whatever create says; O_NOFOLLOW makes a link at the last
    // step fail instead of being followed.
    const int access =
        (writable ? O_RDWR : O_RDONLY) | (writable && create ? O_CREAT : 0) | (follow_link ? 0 : O_NOFOLLOW);
    // O_NONBLOCK stays set rather than costing two more calls to clear.
    const int handle = ::open(file.c_str(), access | regular_file_flags, 0666);
    if (handle < 0) return std::unexpected(last_error());
    struct stat info {};
    std::error_code refused;
    if (::fstat(handle, &info) != 0) {
        refused = last_error();
    } else if (S_ISDIR(info.st_mode)) {
        refused = error_of(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        // A device, FIFO or socket is refused as ENXIO, and the descriptor is closed before any
        // refusal returns.
        refused = error_of(ENXIO);
    }
    if (refused) {
        ::close(handle);
        return std::unexpected(refused);
    }
    return opened_file{handle, static_cast<std::int64_t>(info.st_size), mtime_ms_of(info), identity_of(info),
                       ctime_ns_of(info), static_cast<std::uint64_t>(info.st_nlink)};
}

} // namespace morvek::platform
