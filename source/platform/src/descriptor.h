#pragma once

namespace morvek::platform {

// Closes a descriptor that open_regular_file or create_new_file gave and nobody took over.
void close_descriptor(int handle);

} // namespace morvek::platform
