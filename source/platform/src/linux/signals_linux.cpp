/*
 * Keeps a write to a closed pipe from ending the process.
 */
#include "platform/src/signals.h"

#include <csignal>

namespace morvek::platform {

void ignore_broken_pipe_signal()
{
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace morvek::platform
