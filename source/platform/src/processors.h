#pragma once

namespace morvek::platform {

// How many processors this process may run on: those its affinity allows, which a container or
// `taskset` may hold below what the machine has. At least one.
unsigned usable_processors();

} // namespace morvek::platform
