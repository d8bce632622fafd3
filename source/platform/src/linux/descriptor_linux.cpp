#include "platform/src/descriptor.h"

#include <cerrno>

#include <unistd.h>

namespace morvek::platform {

void close_descriptor(int handle)
{
    // Retrying after EINTR could close a descriptor that another thread has opened meanwhile.
    if (handle >= 0) ::close(handle);
}

std::error_code write_at(int handle, std::int64_t offset, const void* data, std::int64_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const auto written = ::pwrite(handle, bytes, static_cast<std::size_t>(size), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return {errno, std::system_category()};
        }
        // A file system that takes nothing and says nothing is out of room.
        if (written == 0) return std::make_error_code(std::errc::no_space_on_device);
        bytes += written;
        offset += written;
        size -= written;
    }
    return {};
}

std::expected<std::int64_t, std::error_code> read_at(int handle, std::int64_t offset, void* data, std::int64_t size)
{
    auto* bytes = static_cast<char*>(data);
    std::int64_t got = 0;
    while (got < size) {
        const auto read = ::pread(handle, bytes + got, static_cast<std::size_t>(size - got), static_cast<off_t>(offset + got));
        if (read < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::error_code(errno, std::system_category()));
        }
        if (read == 0) break;
        got += read;
    }
    return got;
}

std::error_code resize_descriptor(int handle, std::int64_t size)
{
    while (::ftruncate(handle, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) return {errno, std::system_category()};
    }
    return {};
}

} // namespace morvek::platform
