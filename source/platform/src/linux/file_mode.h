#pragma once

#include <filesystem>

#include <sys/stat.h>

namespace morvek::platform {

// The kind of file a stat mode names.
std::filesystem::file_type type_of_mode(mode_t mode);

} // namespace morvek::platform
