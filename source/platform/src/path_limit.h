#pragma once

#include <climits>
#include <cstddef>

namespace morvek::platform {

// The longest path, in bytes, that this platform's file calls take: no file can be reached by a
// longer one.
inline constexpr std::size_t max_path_length = PATH_MAX;

} // namespace morvek::platform
