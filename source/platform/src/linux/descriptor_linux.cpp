#include "platform/src/descriptor.h"

#include "platform/src/folder_listing.h"
#include "platform/src/linux/last_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <set>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace morvek::platform {

void close_descriptor(int handle)
{
    // Retrying after EINTR could close a descriptor that another thread has opened meanwhile.
    if (handle >= 0) ::close(handle);
}

std::error_code write_at(int handle, std::int64_t offset, const void* data, std::int64_t size)
{
    const std::span<const std::uint8_t> piece(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
    return write_at(handle, offset, std::span<const std::span<const std::uint8_t>>(&piece, 1));
}

std::error_code write_at(int handle, std::int64_t offset, std::span<const std::span<const std::uint8_t>> pieces)
{
    // The pieces not yet written whole, the first of them from done bytes on; a call takes as many
    // as its array holds, which a run of blocks seldom fills.
    std::size_t first = 0;
    std::size_t done = 0;
    std::array<iovec, 64> vector{};
    while (true) {
        while (first < pieces.size() && done == pieces[first].size()) {
            ++first;
            done = 0;
        }
        if (first == pieces.size()) return {};
        std::size_t count = 0;
        for (std::size_t i = first; i < pieces.size() && count < vector.size(); ++i, ++count) {
            const std::size_t skip = i == first ? done : 0;
            vector[count] = {const_cast<std::uint8_t*>(pieces[i].data()) + skip, pieces[i].size() - skip};
        }
        const auto written = ::pwritev(handle, vector.data(), static_cast<int>(count), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        // A file system that takes nothing and says nothing is out of room.
        if (written == 0) return std::make_error_code(std::errc::no_space_on_device);
        offset += written;
        for (auto left = static_cast<std::size_t>(written); left > 0;) {
            const auto taken = std::min(left, pieces[first].size() - done);
            done += taken;
            left -= taken;
            if (done == pieces[first].size()) {
                ++first;
                done = 0;
            }
        }
    }
}

std::expected<std::int64_t, std::error_code> read_at(int handle, std::int64_t offset, void* data, std::int64_t size)
{
    auto* bytes = static_cast<char*>(data);
    std::int64_t got = 0;
    while (got < size) {
        const auto read = ::pread(handle, bytes + got, static_cast<std::size_t>(size - got), static_cast<off_t>(offset + got));
        if (read < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (read == 0) break;
        got += read;
    }
    return got;
}

std::error_code resize_descriptor(int handle, std::int64_t size)
{
    while (::ftruncate(handle, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) return last_error();
    }
    return {};
}

void close_on_exec_what_opens(const std::function<void()>& open)
{
    // Each with what it names: a number the listing's own descriptor had before may come back as
    // one that open made.
    const auto open_now = [] {
        std::set<std::pair<int, std::string>> handles;
        (void)list_folder("/proc/self/fd", [&handles](std::string_view name, std::filesystem::file_type) {
            int handle = -1;
            if (std::from_chars(name.data(), name.data() + name.size(), handle).ec != std::errc()) return;
            std::error_code ec;
            handles.emplace(handle, std::filesystem::read_symlink("/proc/self/fd/" + std::string(name), ec).string());
        });
        return handles;
    };
    const auto before = open_now();
    open();
    // A descriptor another thread opened meanwhile is ours as well, and may be marked the same.
    for (const auto& opened : open_now()) {
        if (before.contains(opened)) continue;
        const int handle = opened.first;
        const int flags = ::fcntl(handle, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(handle, F_SETFD, flags | FD_CLOEXEC);
    }
}

std::error_code sync_descriptor(int handle)
{
    while (::fsync(handle) != 0) {
        if (errno != EINTR) return last_error();
    }
    return {};
}

} // namespace morvek::platform
