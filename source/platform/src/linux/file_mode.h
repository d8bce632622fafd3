#pragma once

#include "platform/src/file_status.h"

#include <cstdint>
#include <filesystem>

#include <sys/stat.h>

namespace morvek::platform {

// The kind of file a stat mode names.
std::filesystem::file_type type_of_mode(mode_t mode);

// A stat's modification time in milliseconds since the epoch, as Qt gives file times.
std::int64_t mtime_ms_of(const struct stat& info);

// A stat's change time in nanoseconds since the epoch.
std::int64_t ctime_ns_of(const struct stat& info);

// Which file a stat describes.
file_identity identity_of(const struct stat& info);

} // namespace morvek::platform
