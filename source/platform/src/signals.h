#pragma once

namespace morvek::platform {

// Writing to a pipe whose reader is gone must be an error to handle, not the end of the process.
void ignore_broken_pipe_signal();

} // namespace morvek::platform
