#pragma once

#include <functional>
#include <string_view>

namespace morvek::platform {

// Hands a line to an attached debugger, where the system has such a channel.
void debugger_output(std::string_view text);

// Tests read what would reach the debugger; an empty hook removes it.
using debugger_hook = std::function<void(std::string_view)>;
void set_debugger_hook(debugger_hook hook);

} // namespace morvek::platform
