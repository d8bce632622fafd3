/*
 * Creates files only where nothing stands at the name yet, with a given mode or the usual 0666. It
 * also tells which permissions such a file gets once the process umask takes bits away. The umask
 * is read from /proc/self/status, and only where that cannot be read is it set and put back under
 * a lock.
 */
#include "platform/src/new_file.h"

#include "platform/src/c_stream.h"
#include "platform/src/linux/last_error.h"

#include <charconv>
#include <cstdio>
#include <mutex>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace morvek::platform {
namespace {

constexpr mode_t usual_mode = 0666;

// Read where the kernel shows it, so that no thread ever sees a changed umask; the swap below is
// for kernels that do not show it.
mode_t current_umask()
{
    const auto status = open_c_stream("/proc/self/status", "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status->get()) != nullptr) {
        const std::string_view text(line);
        if (!text.starts_with("Umask:")) continue;
        // The value starts after the six characters of the label, past any spaces or tabs.
        const auto digits = text.find_first_not_of(" \t", 6);
        unsigned mask = 0;
        if (digits == std::string_view::npos
            || std::from_chars(text.data() + digits, text.data() + text.size(), mask, 8).ec != std::errc()) {
            break;
        }
        return static_cast<mode_t>(mask) & 0777;
    }
    static std::mutex swap;
    const std::lock_guard lock(swap);
    // umask can only be read by setting it, so it is set to 022 and then put back; the lock keeps
    // two callers here from reading each other's 022 as the mask.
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
    // O_EXCL with O_CREAT fails with EEXIST where anything stands at the name, a link included;
    // the returned descriptor is the caller's to close.
    const int handle = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (handle < 0) return std::unexpected(last_error());
    return handle;
}

std::filesystem::perms usual_new_file_permissions()
{
    // With umask 022, for example, 0666 & ~022 gives 0644.
    return static_cast<std::filesystem::perms>(usual_mode & ~current_umask());
}

} // namespace morvek::platform
