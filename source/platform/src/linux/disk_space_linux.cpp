#include "platform/src/disk_space.h"

#include "platform/src/linux/last_error.h"

#include <sys/statvfs.h>

namespace morvek::platform {

std::expected<disk_space, std::error_code> disk_space_of(const std::filesystem::path& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::unexpected(last_error());
    // Older file systems leave the fragment size unset and mean the block size.
    const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    return disk_space{static_cast<std::uint64_t>(info.f_bavail) * unit, unit};
}

} // namespace morvek::platform
