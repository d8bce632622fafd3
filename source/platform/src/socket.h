#pragma once

namespace morvek::platform {

// Opens a socket as socket() does, but close-on-exec from the start, so that no program we start
// holds one of our connections. The descriptor, or -1 with errno saying why.
int open_socket(int family, int type, int protocol);

} // namespace morvek::platform
