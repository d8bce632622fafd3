#pragma once

namespace morvek::platform {

// Lets the console interpret colour escape sequences. Terminals that need no switch ignore it.
void enable_console_colors();

} // namespace morvek::platform
