#pragma once

#include <cstdint>

namespace morvek::platform {

// The id of this process, as other processes see it.
std::int64_t current_process_id();

} // namespace morvek::platform
