#pragma once

#include <cstdint>

namespace morvek::platform {

// The id of this process, as other processes see it.
std::int64_t current_process_id();

// Whether a process of that id runs now, whoever's it is. Ids are used again once a process has
// ended, so a yes may name another program; a no is sure. Ids below 1 are never a process.
bool process_is_running(std::int64_t id);

} // namespace morvek::platform
