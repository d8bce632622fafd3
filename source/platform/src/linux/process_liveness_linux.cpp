#include "platform/src/process_liveness.h"

#include <cerrno>
#include <limits>

#include <signal.h>
#include <unistd.h>

namespace morvek::platform {

std::int64_t current_process_id()
{
    return ::getpid();
}

bool process_is_running(std::int64_t id)
{
    // 0 and negative ids stand for process groups, not for one process.
    if (id < 1 || id > std::numeric_limits<pid_t>::max()) return false;
    // Signal 0 only asks; a process of another user is refused, yet runs.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

} // namespace morvek::platform
