#include "platform/src/console.h"

namespace morvek::platform {

// Terminals here interpret colour sequences without being asked.
void enable_console_colors() {}

} // namespace morvek::platform
