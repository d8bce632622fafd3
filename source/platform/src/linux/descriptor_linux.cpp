#include "platform/src/descriptor.h"

#include <unistd.h>

namespace morvek::platform {

void close_descriptor(int handle)
{
    // Retrying after EINTR could close a descriptor that another thread has opened meanwhile.
    if (handle >= 0) ::close(handle);
}

} // namespace morvek::platform
