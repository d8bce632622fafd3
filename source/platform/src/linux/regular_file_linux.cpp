#include "platform/src/regular_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvek::platform {

std::expected<int, std::error_code> open_regular_file(const std::filesystem::path& file, bool writable)
{
    const int access = writable ? O_RDWR | O_CREAT : O_RDONLY;
    const int handle = ::open(file.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (handle < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    struct stat info {};
    std::error_code refused;
    if (::fstat(handle, &info) != 0) {
        refused = std::error_code(errno, std::system_category());
    } else if (S_ISDIR(info.st_mode)) {
        refused = std::error_code(EISDIR, std::system_category());
    } else if (!S_ISREG(info.st_mode)) {
        refused = std::error_code(ENXIO, std::system_category());
    } else if (const int flags = ::fcntl(handle, F_GETFL); flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // On a regular file the flag changes nothing; it goes so that the descriptor is an ordinary one.
        refused = std::error_code(errno, std::system_category());
    }
    if (refused) {
        ::close(handle);
        return std::unexpected(refused);
    }
    return handle;
}

} // namespace morvek::platform
