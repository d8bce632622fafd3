#include "platform/src/wine.h"

namespace morvek::platform {

// A native build is never run by Wine.
std::optional<std::string> wine_version()
{
    return std::nullopt;
}

} // namespace morvek::platform
