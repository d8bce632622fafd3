#pragma once

#include <string_view>

// A program started with start_watched_process tells the one that started it that it runs: it
// writes a byte to a pipe the starter holds open for it. The pipe reaches the program as a
// descriptor whose number this environment variable holds, and goes no further: a program it
// starts in turn gets neither the variable nor the descriptor.
namespace morvek::platform {

inline constexpr std::string_view sign_of_life_variable = "QUILMAR_SIGN_OF_LIFE_FD";

// Takes the pipe over from the environment, if this process was given one, before any thread or
// program is started. A descriptor above the standard streams that the variable names is kept
// from every program this process starts, whether it is a pipe and taken or not. Call once, first
// thing in main.
void take_sign_of_life_channel();

// Tells the starter, once, that this process runs; nothing when it was not started that way.
void report_sign_of_life();

} // namespace morvek::platform
