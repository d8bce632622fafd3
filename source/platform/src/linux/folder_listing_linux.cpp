/*
 * Lists a folder through a descriptor opened here and handed to a directory stream, which then
 * owns it and closes it with the stream. Each entry's kind comes from the listing's d_type. Only
 * where that is unknown is the entry looked at, with an fstatat relative to the same descriptor.
 */
#include "platform/src/folder_listing.h"

#include "platform/src/linux/file_mode.h"
#include "platform/src/linux/last_error.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvek::platform {

namespace {

struct folder_closer {
    void operator()(DIR* folder) const noexcept { ::closedir(folder); }
};

std::filesystem::file_type listed_type(unsigned char type)
{
    using kind = std::filesystem::file_type;
    switch (type) {
    case DT_REG: return kind::regular;
    case DT_DIR: return kind::directory;
    case DT_LNK: return kind::symlink;
    case DT_FIFO: return kind::fifo;
    case DT_SOCK: return kind::socket;
    case DT_BLK: return kind::block;
    case DT_CHR: return kind::character;
    // DT_UNKNOWN, or any value not named above, maps to none, which list_folder takes as the sign
    // to look at the entry itself.
    default: return kind::none;
    }
}

} // namespace

std::expected<void, std::error_code> list_folder(
    const char* folder, const std::function<void(std::string_view name, std::filesystem::file_type type)>& each)
{
    const int handle = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) return std::unexpected(last_error());
    const std::unique_ptr<DIR, folder_closer> listing(::fdopendir(handle));
    // fdopendir failed, so the stream never took the descriptor and it has to be closed here; the
    // error is saved first, since close may overwrite errno.
    if (!listing) {
        const auto error = last_error();
        ::close(handle);
        return std::unexpected(error);
    }
    while (true) {
        // readdir returns null both at the end and on failure; only errno, cleared before each
        // call, tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            if (errno != 0) return std::unexpected(last_error());
            return {};
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        auto type = listed_type(entry->d_type);
        if (type == std::filesystem::file_type::none) {
            struct stat info {};
            // Looked up relative to the folder's own descriptor, so the name is found in the
            // folder that was opened, and a link describes itself rather than what it leads to.
            if (::fstatat(handle, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = type_of_mode(info.st_mode);
        }
        each(name, type);
    }
}

} // namespace morvek::platform
