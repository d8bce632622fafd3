/*
 * Puts files and folders into states that tests need and undoes them. It mounts a sized tmpfs or a
 * read-only bind, sets a file's immutable flag, and drops the two capabilities that bypass file
 * permissions. Each of these is undone on destruction, and only when it took effect. It also makes
 * FIFOs and socket files, frees readers waiting on a FIFO, and reports free space. place puts a
 * link, folder or FIFO where a program may write, and nothing_written_through checks afterwards
 * that nothing reached the victim outside.
 */
#include "support/folder_states.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <cstring>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace morvek::test {

namespace {

std::string errno_text()
{
    return std::strerror(errno);
}

struct capability_sets {
    // Version 3 with pid 0 addresses the calling thread; data[0] holds capabilities 0 to 31, where
    // both file privileges lie.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool read_capabilities(capability_sets& sets)
{
    return ::syscall(SYS_capget, &sets.header, sets.data) == 0;
}

bool write_capabilities(capability_sets& sets)
{
    return ::syscall(SYS_capset, &sets.header, sets.data) == 0;
}

constexpr std::uint32_t file_privileges = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

scoped_mount scoped_mount::tmpfs(const std::filesystem::path& folder, std::int64_t size_bytes)
{
    // For size_bytes 1048576 the options read "size=1048576"; failure leaves mounted_ false and a
    // reason in error_.
    scoped_mount mount(folder);
    const auto options = "size=" + std::to_string(size_bytes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mount.mounted_ = true;
    } else {
        mount.error_ = "tmpfs on " + folder.string() + ": " + errno_text();
    }
    return mount;
}

scoped_mount scoped_mount::read_only_bind(const std::filesystem::path& folder)
{
    scoped_mount mount(folder);
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        mount.error_ = "bind " + folder.string() + ": " + errno_text();
        return mount;
    }
    // Set before the read-only step, so even when that step fails the bind is still undone on
    // destruction.
    mount.mounted_ = true;
    // A bind mount takes read-only only in a second step.
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        mount.error_ = "read-only " + folder.string() + ": " + errno_text();
    }
    return mount;
}

scoped_mount::scoped_mount(scoped_mount&& other) noexcept
    : folder_(std::move(other.folder_)), mounted_(other.mounted_), error_(std::move(other.error_))
{
    // Only the moved-to mount unmounts.
    other.mounted_ = false;
}

scoped_mount::~scoped_mount()
{
    // Detached: a file still open in it does not keep the test's folder from going.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool scoped_mount::resize(std::int64_t size_bytes)
{
    const auto options = "size=" + std::to_string(size_bytes);
    // False when nothing was mounted; the remount keeps the files and changes only the limit.
    return mounted_ && ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
}

scoped_immutable::scoped_immutable(std::filesystem::path file) : file_(std::move(file))
{
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO.
    const int handle = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0) {
        error_ = errno_text();
        return;
    }
    int flags = 0;
    if (::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        set_ = ::ioctl(handle, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // set_ is true only when both the read and the write of the flags succeed; errno then names
    // the step that failed.
    if (!set_) error_ = errno_text();
    ::close(handle);
}

scoped_immutable::~scoped_immutable()
{
    // Only a flag this holder set is cleared; failures here are ignored.
    if (!set_) return;
    const int handle = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0) return;
    int flags = 0;
    if (::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(handle, FS_IOC_SETFLAGS, &flags);
    }
    ::close(handle);
}

without_file_privileges::without_file_privileges()
{
    capability_sets sets;
    if (!read_capabilities(sets)) return;
    // With neither privilege in effect there is nothing to drop: active_ is true but dropped_
    // false, so nothing is restored later.
    if ((sets.data[0].effective & file_privileges) == 0) {
        active_ = true;
        return;
    }
    // Only the effective set changes; the permitted set keeps both so the destructor can take them
    // up again.
    sets.data[0].effective &= ~file_privileges;
    dropped_ = write_capabilities(sets);
    active_ = dropped_;
}

without_file_privileges::~without_file_privileges()
{
    if (!dropped_) return;
    capability_sets sets;
    if (!read_capabilities(sets)) return;
    // Still permitted, so they can be taken up again.
    sets.data[0].effective |= sets.data[0].permitted & file_privileges;
    write_capabilities(sets);
}

bool make_fifo(const std::filesystem::path& file)
{
    return ::mkfifo(file.c_str(), 0644) == 0;
}

bool make_socket_file(const std::filesystem::path& file)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit sun_path with its terminating zero.
    if (file.native().size() >= sizeof(address.sun_path)) return false;
    std::strncpy(address.sun_path, file.c_str(), sizeof(address.sun_path) - 1);
    const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0) return false;
    // Binding creates the socket file, which stays after the handle is closed.
    const bool bound = ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(handle);
    return bound;
}

void release_fifo_readers(const std::filesystem::path& file)
{
    // Without a reader waiting this fails at once instead of waiting itself.
    const int handle = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ::unlink(file.c_str());
    if (handle >= 0) ::close(handle);
}

std::int64_t free_bytes(const std::filesystem::path& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return -1;
    // Blocks available to unprivileged users, times the fragment size; -1 when the folder cannot
    // be queried.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

std::string placed_name(placed_t kind)
{
    switch (kind) {
    case placed_t::dangling_link: return "dangling_link";
    case placed_t::link_to_a_file: return "link_to_a_file";
    case placed_t::folder: return "folder";
    case placed_t::fifo: return "fifo";
    }
    // Reached only by a value outside the enum's named cases.
    return "unknown";
}

bool placed_thing::nothing_written_through() const
{
    std::error_code ec;
    // A dangling link passes while its victim still does not exist; folders and FIFOs always pass.
    if (kind == placed_t::dangling_link) return !std::filesystem::exists(std::filesystem::symlink_status(victim, ec));
    if (kind != placed_t::link_to_a_file) return true;
    std::ifstream in(victim, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A missing victim reads as empty content, so it fails the comparison.
    return content == kept_content;
}

std::optional<placed_thing> place(placed_t kind, const std::filesystem::path& path,
                                  const std::filesystem::path& outside)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::create_directories(outside, ec);
    // The victim always lies at outside/"victim", beside the placed path's own folder.
    placed_thing placed{kind, path, outside / "victim"};
    switch (kind) {
    case placed_t::dangling_link:
        fs::create_symlink(placed.victim, path, ec);
        break;
    case placed_t::link_to_a_file:
        std::ofstream(placed.victim, std::ios::binary) << placed_thing::kept_content;
        fs::create_symlink(placed.victim, path, ec);
        break;
    case placed_t::folder:
        fs::create_directories(path / "inside", ec);
        break;
    case placed_t::fifo:
        if (!make_fifo(path)) return std::nullopt;
        break;
    }
    // nullopt tells the caller the thing could not be placed.
    if (ec) return std::nullopt;
    return placed;
}

} // namespace morvek::test
