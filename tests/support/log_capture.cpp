/*
 * Routes the logger's output into an in-memory list for tests: the constructor hooks the debugger
 * channel and points the logger at it, the destructor undoes both, and every read or change of the
 * list takes the one mutex.
 */
#include "support/log_capture.h"

#include "platform/src/debugger.h"
#include "utils/src/log/logger.h"

#include <algorithm>

namespace morvek::test {

log_capture::log_capture()
{
    // Any thread that logs may call the hook, so each append takes the same lock that lines, count
    // and clear take.
    platform::set_debugger_hook([this](std::string_view text) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
    });
    utils::logger::instance().configure(static_cast<std::uint32_t>(utils::log_target::debugger));
}

log_capture::~log_capture()
{
    // Logging stops before the hook is emptied, which undoes the constructor's two steps in
    // reverse order.
    utils::logger::instance().configure(0);
    platform::set_debugger_hook({});
}

std::vector<std::string> log_capture::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t log_capture::count(std::string_view text) const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const auto& line) {
        return line.find(text) != std::string::npos;
    }));
}

void log_capture::clear()
{
    std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace morvek::test
