#pragma once

// How long the tests wait. A test waits for two kinds of things: what must happen (a process
// start, a state, a log line, a reply, a page that settles) and what must not (a hang, a second
// request). The first kind is bounded far above anything a loaded machine adds, since a passing
// test never waits it out; only the second kind is short, and it is judged by counts or bytes
// where it can be.

#include "core/src/net/transfer_limits.h"

#include <chrono>

namespace morvek::test {

// Minutes, not seconds: CI runs the suite next to a dozen other builds and busy loops, where a
// sanitized program's start alone has taken over half a minute. Only a failing test waits it out.
inline constexpr std::chrono::milliseconds must_happen_within = std::chrono::minutes(3);
inline constexpr int must_happen_within_ms = static_cast<int>(must_happen_within.count());

// How long the service holds what must not be waited for (a reply that never comes, the rest of a
// body announced too long), and how long a transfer that waited for it would take: ten times the
// bound above, so that a program that waits cannot pass a test that allows the bound, however
// slow or fast the machine.
inline constexpr std::chrono::milliseconds held_past_the_bound = 10 * must_happen_within;
inline constexpr int held_past_the_bound_ms = static_cast<int>(held_past_the_bound.count());

// Transfer limits that never give up within a hold: with them, only the rule a test is about ends
// a transfer that a server holds.
inline core::transfer_limits patient_transfer_limits()
{
    core::transfer_limits limits;
    limits.stall_limit = held_past_the_bound;
    limits.low_speed_window = held_past_the_bound;
    return limits;
}

} // namespace morvek::test
