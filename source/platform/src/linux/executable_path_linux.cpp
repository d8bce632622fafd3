/*
 * Reads the path of the running program from the kernel's link for it, or gives nothing when that
 * read fails.
 */
#include "platform/src/executable_path.h"

#include <system_error>

namespace morvek::platform {

std::optional<std::filesystem::path> read_executable_path()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return path;
}

} // namespace morvek::platform
