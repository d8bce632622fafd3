#include "platform/src/new_file.h"

#include <cerrno>

#include <fcntl.h>

namespace morvek::platform {

std::expected<int, std::error_code> create_new_file(const std::filesystem::path& file)
{
    const int handle = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (handle < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    return handle;
}

} // namespace morvek::platform
