#include "platform/src/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace morvek::platform {
namespace {

std::error_code last_error()
{
    return {errno, std::system_category()};
}

// The rename itself lives in the folder's entries; syncing the folder makes it durable too.
void sync_folder(const std::filesystem::path& folder)
{
    const std::string name = folder.empty() ? std::string(".") : folder.string();
    int handle = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    ::fsync(handle);
    ::close(handle);
}

} // namespace

std::error_code sync_file(const std::filesystem::path& file)
{
    int handle = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return last_error();
    std::error_code result;
    while (::fsync(handle) != 0) {
        if (errno == EINTR) continue;
        result = last_error();
        break;
    }
    ::close(handle);
    return result;
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        sync_folder(to.parent_path());
        return {};
    }
    if (errno != EXDEV) return last_error();

    // Different file systems: copy next to the target, then the rename is local again.
    std::filesystem::path staging = to;
    staging += ".replacing";
    std::error_code ec;
    std::filesystem::copy_file(from, staging, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) ec = sync_file(staging);
    if (!ec && std::rename(staging.c_str(), to.c_str()) != 0) ec = last_error();
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(staging, ignored);
        return ec;
    }
    sync_folder(to.parent_path());
    std::filesystem::remove(from, ec);
    return {};
}

std::error_code add_name(const std::filesystem::path& existing, const std::filesystem::path& name)
{
    // Made under a name of its own first, so that name itself only ever changes in one rename.
    std::filesystem::path staging = name;
    staging += ".replacing";
    std::error_code ec;
    std::filesystem::remove(staging, ec);
    if (::link(existing.c_str(), staging.c_str()) != 0) {
        // No hard links here (or not for this file): a copy does, once its bytes are on the disk.
        ec.clear();
        std::filesystem::copy_file(existing, staging, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) ec = sync_file(staging);
    }
    if (!ec && std::rename(staging.c_str(), name.c_str()) != 0) ec = last_error();
    // A rename between two names of one file does nothing and succeeds, which leaves the staging
    // name behind when name already was existing (a backup put back by a restore).
    std::error_code ignored;
    std::filesystem::remove(staging, ignored);
    if (ec) return ec;
    sync_folder(name.parent_path());
    return {};
}

std::error_code replace_file_keeping_backup(const std::filesystem::path& replacement,
                                            const std::filesystem::path& target,
                                            const std::filesystem::path& backup)
{
    std::error_code ec;
    const bool had_target = std::filesystem::exists(target, ec);
    if (ec) return ec;
    if (had_target) {
        if (auto kept = add_name(target, backup)) return kept;
    }
    if (auto replaced = replace_file(replacement, target)) {
        if (had_target) std::filesystem::remove(backup, ec);
        return replaced;
    }
    return {};
}

bool restore_from_backup(const std::filesystem::path& target, const std::filesystem::path& backup)
{
    std::error_code ec;
    // Anything at all at target, or a status that cannot be told, is left alone.
    if (std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found) return false;
    if (!std::filesystem::is_regular_file(backup, ec)) return false;
    return !add_name(backup, target);
}

} // namespace morvek::platform
