#pragma once

#include <fcntl.h>

namespace morvek::platform {

// What every open of a file that must be a regular one adds to its access: a FIFO or a device in
// the file's place cannot hold the open until some other program answers (on the regular file
// that is kept O_NONBLOCK changes nothing), a terminal never becomes ours, and no program we
// start inherits the descriptor.
inline constexpr int regular_file_flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

} // namespace morvek::platform
