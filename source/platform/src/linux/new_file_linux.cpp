#include "platform/src/new_file.h"

#include <cerrno>
#include <fstream>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace morvek::platform {
namespace {

constexpr mode_t usual_mode = 0666;

// Read where the kernel shows it, so that no thread ever sees a changed umask; the swap below is
// for kernels that do not show it.
mode_t current_umask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("Umask:")) continue;
        try {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
        } catch (const std::exception&) {
            break;
        }
    }
    static std::mutex swap;
    const std::lock_guard lock(swap);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

std::expected<int, std::error_code> create_new_file(const std::filesystem::path& file)
{
    return create_new_file(file, static_cast<std::filesystem::perms>(usual_mode));
}

std::expected<int, std::error_code> create_new_file(const std::filesystem::path& file,
                                                    std::filesystem::perms permissions)
{
    const auto mode = static_cast<mode_t>(permissions & std::filesystem::perms::all);
    const int handle = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (handle < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    return handle;
}

std::filesystem::perms usual_new_file_permissions()
{
    return static_cast<std::filesystem::perms>(usual_mode & ~current_umask());
}

} // namespace morvek::platform
