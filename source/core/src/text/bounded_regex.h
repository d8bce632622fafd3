#pragma once

#include <re2/re2.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace morvek::core {

// Regular expressions that meet outside input: server replies and files on disk. RE2 matches in
// time linear in the text, without recursion and within a memory budget, so neither a pattern nor
// a text can exhaust the stack or keep a thread busy for ever. Patterns and texts are taken byte by
// byte, as the ECMAScript grammar over char took them.

// RE2's own default budget; expressions built into the program stay far below it.
inline constexpr std::int64_t default_regex_memory_budget = 8 << 20;

re2::RE2::Options bounded_regex_options(std::int64_t memory_budget = default_regex_memory_budget);

// Empty when RE2 does not take the pattern: a syntax error, a back-reference or look-around (which
// only a backtracking matcher can run), or a program beyond the budget. Nothing goes to stderr.
// The object is immutable and safe to share between threads.
std::shared_ptr<const re2::RE2> compile_bounded_regex(std::string_view pattern,
                                                      std::int64_t memory_budget = default_regex_memory_budget);

} // namespace morvek::core
