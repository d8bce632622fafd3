#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

namespace morvek::platform {

struct disk_space {
    // What an ordinary user may still fill.
    std::uint64_t available = 0;
    // The unit the file system hands out: a file of one byte takes one of them.
    std::uint64_t allocation_unit = 0;
};

// The space of the file system that holds folder.
std::expected<disk_space, std::error_code> disk_space_of(const std::filesystem::path& folder);

} // namespace morvek::platform
