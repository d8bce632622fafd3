/*
 * Opens sockets that no program this process starts will inherit.
 */
#include "platform/src/socket.h"

#include <sys/socket.h>

namespace morvek::platform {

int open_socket(int family, int type, int protocol)
{
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

} // namespace morvek::platform
