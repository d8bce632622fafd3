#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

namespace morvek::platform {

// Which file a name or a descriptor leads to: another file put in its place, even with the same
// size and time stamp, has another.
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const file_identity&, const file_identity&) = default;
};

// What a look at a regular file tells that a change of it alters: which file it is, its size and
// its time stamp.
struct file_version {
    file_identity identity;
    std::int64_t size = 0;
    // Milliseconds since the epoch, as Qt gives file times.
    std::int64_t mtime_ms = 0;

    friend bool operator==(const file_version&, const file_version&) = default;
};

// What one look at a name tells: its kind, and for a regular file its size and time stamp.
struct file_status {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::int64_t size = 0;
    // Bytes the file system holds for it: below size for a file with holes, which writing into
    // them makes grow although the size stays.
    std::int64_t allocated = 0;
    // Milliseconds since the epoch, as Qt gives file times.
    std::int64_t mtime_ms = 0;
    file_identity identity;

    file_version version() const { return {identity, size, mtime_ms}; }
};

// One system call: the name itself (a link is not followed) or, with follow_link, what it leads to.
std::expected<file_status, std::error_code> look_at(const char* file, bool follow_link);

// The same for the file an open descriptor holds, whatever has become of its name meanwhile.
std::expected<file_status, std::error_code> look_at(int handle);

} // namespace morvek::platform
