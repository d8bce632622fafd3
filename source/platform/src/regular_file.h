#pragma once

#include "platform/src/file_status.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

namespace morvek::platform {

// Opens a file for reading, or for reading and writing (created when missing), but only a regular
// file, and without ever waiting: a FIFO or a device would hold an ordinary open until some other
// program answers. A folder gives is_a_directory, any other kind of file no_such_device_or_address.
// The result is a descriptor for QFile::open(int, ...), which then owns it.
std::expected<int, std::error_code> open_regular_file(const std::filesystem::path& file, bool writable);

struct opened_file {
    int handle = -1;
    // As the open found it: what a caller that changes the file through the descriptor alone
    // can keep track of without asking again.
    std::int64_t size = 0;
    // The time stamp the open's look found, in milliseconds since the epoch: what the file's last
    // change left, as long as nothing is written through the descriptor. None where no look was made.
    std::optional<std::int64_t> mtime_ms;
    // Which file the descriptor holds, from the same look.
    file_identity identity;
    // The change time and the number of names the same look found (a file created new has one).
    std::int64_t ctime_ns = 0;
    std::uint64_t links = 1;

    // What the open's look found of the file; none where no look was made.
    std::optional<file_version> version() const
    {
        if (!mtime_ms) return std::nullopt;
        return file_version{identity, size, *mtime_ms, ctime_ns};
    }
};

// The same, with the file's size; with follow_link false a link in the file's own place is not
// followed but refused with too_many_symbolic_link_levels (links on the way to it still are). With
// create false nothing is created for writing either: a missing file is no_such_file_or_directory,
// so that a link that leads nowhere cannot place a file wherever it points.
std::expected<opened_file, std::error_code> open_regular_file(const std::filesystem::path& file, bool writable,
                                                              bool follow_link, bool create = true);

} // namespace morvek::platform
