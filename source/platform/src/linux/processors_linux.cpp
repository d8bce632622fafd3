#include "platform/src/processors.h"

#include <sched.h>

#include <thread>

namespace morvek::platform {

unsigned usable_processors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        if (const int count = CPU_COUNT(&allowed); count > 0) return static_cast<unsigned>(count);
    }
    // A mask wider than a cpu_set_t (over 1024 processors) is refused; the machine's count then
    // stands in.
    const auto all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}

} // namespace morvek::platform
