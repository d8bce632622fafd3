#include "platform/src/file_replace.h"

#include "platform/src/descriptor.h"
#include "platform/src/linux/last_error.h"
#include "platform/src/linux/regular_file_flags.h"
#include "platform/src/linux/temporary_file.h"
#include "platform/src/whole_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvek::platform {
namespace {

namespace fs = std::filesystem;

std::error_code sync_folder(const fs::path& folder)
{
    const std::string name = folder.empty() ? std::string(".") : folder.string();
    const owned_descriptor handle(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.is_open()) return last_error();
    return sync_descriptor(handle.get());
}

// Writes a copy of the regular file at from, read without following a link, whole at to.
std::error_code copy_whole(const fs::path& from, const fs::path& to, std::string_view temporary_suffix)
{
    const int source = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | regular_file_flags);
    if (source < 0) return last_error();
    struct stat info {};
    std::error_code result;
    if (::fstat(source, &info) != 0) {
        result = last_error();
    } else if (!S_ISREG(info.st_mode)) {
        result = std::make_error_code(std::errc::invalid_argument);
    } else {
        const whole_file_options how{static_cast<fs::perms>(info.st_mode) & fs::perms::all, {}};
        result = write_whole_file(
            to,
            [source](const whole_file_write& write) -> std::error_code {
                std::array<char, 1 << 16> buffer{};
                while (true) {
                    const auto got = ::read(source, buffer.data(), buffer.size());
                    if (got < 0 && errno == EINTR) continue;
                    if (got < 0) return last_error();
                    if (got == 0) return {};
                    if (auto failed = write(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
                        return failed;
                    }
                }
            },
            temporary_suffix, how);
    }
    ::close(source);
    return result;
}

// A replacement's outcome, and whether from took to's name, which a failed folder sync leaves so.
struct replaced {
    std::error_code error;
    bool in_place = false;
};

replaced rename_and_sync(const fs::path& from, const fs::path& to, bool durable = true)
{
    if (std::rename(from.c_str(), to.c_str()) != 0) return {last_error(), false};
    if (!durable) return {{}, true};
    return {sync_folder(to.parent_path()), true};
}

replaced replace_with(const fs::path& from, const fs::path& to, std::string_view temporary_suffix)
{
    const auto moved = rename_and_sync(from, to);
    if (moved.in_place || moved.error != std::errc::cross_device_link) return moved;
    // Different file systems: a copy next to the target makes the rename local again.
    if (auto failed = copy_whole(from, to, temporary_suffix)) return {failed, false};
    std::error_code ignored;
    fs::remove(from, ignored);
    return {{}, true};
}

// Copies the first size bytes of from, or fewer where it ends before, into to at the same offsets:
// within the kernel where the file systems allow it, else through a buffer.
std::error_code copy_bytes(int from, int to, loff_t size)
{
    for (loff_t offset = 0; offset < size;) {
        loff_t in = offset;
        loff_t out = offset;
        const auto copied =
            ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(std::min<loff_t>(size - offset, 1 << 30)), 0);
        if (copied > 0) {
            offset += copied;
            continue;
        }
        if (copied == 0) return {};
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return last_error();
        std::vector<char> buffer(std::size_t{1} << 20);
        while (offset < size) {
            const auto want = std::min<std::int64_t>(size - offset, static_cast<std::int64_t>(buffer.size()));
            const auto got = read_at(from, offset, buffer.data(), want);
            if (!got) return got.error();
            if (*got == 0) return {};
            if (auto failed = write_at(to, offset, buffer.data(), *got)) return failed;
            offset += *got;
        }
    }
    return {};
}

// Puts from at to's name in one step, as a rename would, and lets the file that stood there go. A
// rename that replaces a name makes ext4 write the new file's data out before it returns, which an
// exchange of the two names does not: for the copies an update makes of many small files, that
// write was the larger part of the copy's cost. Where the file system cannot exchange, a rename.
std::error_code exchange_into_place(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return last_error();
        return rename_into_place(from, to, false);
    }
    if (::unlink(from.c_str()) == 0 || errno == ENOENT) return {};
    // A folder someone put at the name meanwhile, which a rename would not have replaced either.
    const auto failed = last_error();
    ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
    return failed;
}

} // namespace

std::expected<int, std::error_code> take_own_copy(int handle, const fs::path& name, std::string_view temporary_suffix)
{
    struct stat info {};
    if (::fstat(handle, &info) != 0) return std::unexpected(last_error());
    // Made with the file's own bits, which hide nothing its bytes do not: only a umask that takes
    // some of them away costs a change of them afterwards.
    const auto bits = static_cast<fs::perms>(info.st_mode) & fs::perms::all;
    auto made = create_temporary([&] { return fresh_temporary_in(name.parent_path(), temporary_suffix); }, bits);
    if (!made) return std::unexpected(made.error());
    // Its bytes as far as its size reaches, the caller having just found it as it last saw it.
    if (auto failed = copy_bytes(handle, made->handle(), info.st_size)) return std::unexpected(failed);
    if (made->permissions() != bits && ::fchmod(made->handle(), static_cast<mode_t>(bits)) != 0) {
        return std::unexpected(last_error());
    }
    if (auto failed = exchange_into_place(made->path(), name)) return std::unexpected(failed);
    return made->release();
}

std::error_code rename_into_place(const fs::path& from, const fs::path& to, bool durable)
{
    return rename_and_sync(from, to, durable).error;
}

std::error_code replace_file(const fs::path& from, const fs::path& to, std::string_view temporary_suffix)
{
    return replace_with(from, to, temporary_suffix).error;
}

std::error_code add_name(const fs::path& existing, const fs::path& name, std::string_view temporary_suffix)
{
    // Made under a name of its own first, so that name itself only ever changes in one rename. A
    // link is made only where nothing is, and never through one.
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        const auto staged = fresh_temporary(name, temporary_suffix);
        if (::link(existing.c_str(), staged.c_str()) != 0) {
            if (errno == EEXIST) continue;
            // No hard links here (or not for this file): a copy does.
            return copy_whole(existing, name, temporary_suffix);
        }
        const auto renamed = rename_into_place(staged, name);
        // A rename between two names of one file does nothing and succeeds, which leaves the
        // staged name behind when name already was existing (a backup put back by a restore).
        ::unlink(staged.c_str());
        return renamed;
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code replace_file_keeping_backup(const fs::path& replacement, const fs::path& target,
                                            const fs::path& backup, std::string_view temporary_suffix)
{
    std::error_code ec;
    const bool had_target = fs::exists(target, ec);
    if (ec) return ec;
    if (had_target) {
        if (auto kept = add_name(target, backup, temporary_suffix)) return kept;
    }
    const auto outcome = replace_with(replacement, target, temporary_suffix);
    // The backup goes only where the replacement never took target's name: after a rename whose
    // folder sync failed it is the one sure copy of what was there.
    if (outcome.error && had_target && !outcome.in_place) fs::remove(backup, ec);
    return outcome.error;
}

bool restore_from_backup(const fs::path& target, const fs::path& backup, std::string_view temporary_suffix)
{
    std::error_code ec;
    // Anything at all at target, or a status that cannot be told, is left alone.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) return false;
    if (!fs::is_regular_file(backup, ec)) return false;
    return !add_name(backup, target, temporary_suffix);
}

} // namespace morvek::platform
