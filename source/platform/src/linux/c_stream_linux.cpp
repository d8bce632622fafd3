#include "platform/src/c_stream.h"

#include <string>

namespace morvek::platform {

owned_c_stream open_c_stream(const std::filesystem::path& file, const char* mode)
{
    // "e": the descriptor is close-on-exec from its open on, so no start on another thread can
    // catch it open.
    return owned_c_stream(std::fopen(file.c_str(), (std::string(mode) + "e").c_str()));
}

} // namespace morvek::platform
