#include "platform/src/c_stream.h"

#include "platform/src/linux/last_error.h"

#include <string>

namespace morvek::platform {

std::expected<owned_c_stream, std::error_code> open_c_stream(const std::filesystem::path& file, const char* mode)
{
    // "e": the descriptor is close-on-exec from its open on, so no start on another thread can
    // catch it open.
    owned_c_stream stream(std::fopen(file.c_str(), (std::string(mode) + "e").c_str()));
    if (!stream) return std::unexpected(last_error());
    return stream;
}

} // namespace morvek::platform
