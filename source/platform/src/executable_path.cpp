/*
 * Returns the first result of read_executable_path on every later call.
 */
#include "platform/src/executable_path.h"

namespace morvek::platform {

std::optional<std::filesystem::path> executable_path()
{
    static const auto at_start = read_executable_path();
    return at_start;
}

} // namespace morvek::platform
