/*
 * Gives the id the kernel assigned to this running process.
 */
#include "platform/src/process_liveness.h"

#include <unistd.h>

namespace morvek::platform {

std::int64_t current_process_id()
{
    return ::getpid();
}

} // namespace morvek::platform
