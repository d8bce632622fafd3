#pragma once

// How long the tests wait. A test waits for two kinds of things: what must happen (a process
// start, a state, a log line, a reply, a page that settles) and what must not (a hang, a second
// request). The first kind is bounded far above anything a loaded machine adds, since a passing
// test never waits it out; only the second kind is short, and it is judged by counts or bytes
// where it can be.

#include <chrono>

namespace morvek::test {

// Minutes, not seconds: CI runs the suite next to a dozen other builds and busy loops, where a
// sanitized program's start alone has taken over half a minute. Only a failing test waits it out.
inline constexpr std::chrono::milliseconds must_happen_within = std::chrono::minutes(3);
inline constexpr int must_happen_within_ms = static_cast<int>(must_happen_within.count());

// The web API request timeout of tests that make the service hold a reply back until released:
// it must run out, and it must not run out before the request has reached the service, or the
// service never sees it and the row judges a request that was never sent. Loopback requests
// reach it within a fraction of this even on a loaded machine; the hold lasts two minutes.
inline constexpr std::chrono::milliseconds held_reply_timeout = std::chrono::seconds(10);

} // namespace morvek::test
