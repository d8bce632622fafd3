#pragma once

#include "support/wait_bounds.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

namespace morvek::test {

// A Windows thread gets 1 MiB of stack unless it asks for more, the program's main thread too:
// work that meets outside input must fit in it.
inline constexpr std::size_t small_thread_stack = 1024 * 1024;

// Runs the work on a thread of its own (with the given stack size; 0 keeps the system's) and
// waits for it at most the limit. Work that is still running then can neither be stopped nor left
// behind safely, so the whole test program ends there, failed, naming what did not finish: a test
// that would otherwise spin for ever fails in bounded time instead.
void finish_within(std::chrono::milliseconds limit, std::string_view what, const std::function<void()>& work,
                   std::size_t stack_size = 0);

// The same bound for work that must run on the calling thread, such as a widget's on the window's
// thread: a watcher ends the whole test program, failed and naming what did not finish, when the
// work has not returned within the limit.
void finish_here_within(std::chrono::milliseconds limit, std::string_view what, const std::function<void()>& work);

} // namespace morvek::test
