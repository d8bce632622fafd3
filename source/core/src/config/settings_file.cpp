/*
 * Checks a settings file before it is read or replaced, and writes one whole; opening, size and
 * writing all go through the platform layer.
 */
#include "core/src/config/settings_file.h"

#include "core/src/config/launcher_files.h"
#include "platform/src/descriptor.h"
#include "platform/src/file_status.h"
#include "platform/src/regular_file.h"
#include "platform/src/whole_file.h"

namespace morvek::core {

std::error_code settings_file_refusal(const std::filesystem::path& file)
{
    const auto handle = platform::open_regular_file(file, false);
    if (!handle) {
        // A missing file is no refusal; only other opening errors are returned.
        if (handle.error() == std::errc::no_such_file_or_directory) return {};
        return handle.error();
    }
    platform::close_descriptor(*handle);
    const auto status = platform::look_at(file.c_str(), true);
    // The limit is inclusive: a file of exactly 4 MiB passes.
    if (status && status->size > max_settings_file_bytes) return std::make_error_code(std::errc::file_too_large);
    return {};
}

std::error_code write_settings_file(const std::filesystem::path& file, std::string_view content)
{
    return platform::write_whole_file(file, content, launcher_files::save_suffix, platform::unless_same());
}

} // namespace morvek::core
