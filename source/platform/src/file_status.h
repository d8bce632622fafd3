#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <system_error>

namespace morvek::platform {

// Which file a name or a descriptor leads to: another file put in its place, even with the same
// size and time stamp, has another.
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const file_identity&, const file_identity&) = default;
};

struct file_identity_hash {
    std::size_t operator()(const file_identity& identity) const noexcept
    {
        return std::hash<std::uint64_t>{}(identity.inode * 31 + identity.device);
    }
};

// What a look at a regular file tells that any change of it alters: which file it is, its size and
// its times. A program can put the size and the time stamp back after a change; the change time it
// cannot, since the system sets it at every change of the file's bytes or attributes.
struct file_version {
    file_identity identity;
    std::int64_t size = 0;
    // Milliseconds since the epoch, as Qt gives file times.
    std::int64_t mtime_ms = 0;
    // Nanoseconds since the epoch: the precision the system keeps it with.
    std::int64_t ctime_ns = 0;

    friend bool operator==(const file_version&, const file_version&) = default;
};

// What one look at a name tells: its kind, and for a regular file its size and times.
struct file_status {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::int64_t size = 0;
    // Bytes the file system holds for it: below size for a file with holes, which writing into
    // them makes grow although the size stays.
    std::int64_t allocated = 0;
    // Milliseconds since the epoch, as Qt gives file times.
    std::int64_t mtime_ms = 0;
    // When the file last changed, bytes or attributes, in nanoseconds since the epoch.
    std::int64_t ctime_ns = 0;
    // How many names the file has: more than one where hard links share it, so that a write into
    // it changes what each of them holds.
    std::uint64_t links = 0;
    file_identity identity;

    file_version version() const { return {identity, size, mtime_ms, ctime_ns}; }
};

// One system call: the name itself (a link is not followed) or, with follow_link, what it leads to.
std::expected<file_status, std::error_code> look_at(const char* file, bool follow_link);

// The same for the file an open descriptor holds, whatever has become of its name meanwhile.
std::expected<file_status, std::error_code> look_at(int handle);

} // namespace morvek::platform
