/*
 * Sends each text first to an optional hook, under a mutex, and then always to write_to_debugger.
 */
#include "platform/src/debugger.h"

#include <mutex>
#include <string>

namespace morvek::platform {
namespace {

std::mutex hook_mutex;
// The hook is created on first use.
debugger_hook& installed_hook()
{
    static debugger_hook hook;
    return hook;
}

} // namespace

void write_to_debugger(std::string_view text);

void debugger_output(std::string_view text)
{
    {
        std::lock_guard lock(hook_mutex);
        // The hook runs while the lock is held, so it must not call set_debugger_hook itself.
        if (auto& hook = installed_hook()) hook(text);
    }
    write_to_debugger(text);
}

void set_debugger_hook(debugger_hook hook)
{
    std::lock_guard lock(hook_mutex);
    installed_hook() = std::move(hook);
}

} // namespace morvek::platform
