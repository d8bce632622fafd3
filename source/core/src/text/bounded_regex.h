#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace re2 {
class RE2;
}

namespace morvek::core {

// Regular expressions that meet outside input: server replies and files on disk. RE2 matches in
// time linear in the text, without recursion and within a memory budget, so neither a pattern nor
// a text can exhaust the stack or keep a thread busy for ever. Patterns and texts are taken byte by
// byte (Latin-1), as the ECMAScript grammar over char took them.
//
// The servers' file filters were written for the ECMAScript grammar. RE2 takes its literals,
// classes, anchors, groups, alternation and quantifiers alike, but not all of it:
// - refused, where ECMAScript takes them: \u0041 (write \x41), \cA (write \x01), [\b] (write
//   [\x08]), [^] (write [\x00-\xff]), a count above 1000 such as a{1001} (a{1000} is taken),
//   back references such as (a)\1, and look-around: a(?=b), a(?!b), (?<=a)b, (?<!a)b;
// - taken with another meaning: . also matches a carriage return, where ECMAScript's stops (both
//   stop at a line feed), so a.b finds "a\rb"; \s leaves out the vertical tab; a letter that
//   ECMAScript has no escape for is refused, such as \e, or is one of RE2's: a\z finds a only at
//   the end of the text, \Aa only at its start;
// - taken where ECMAScript refuses them: RE2's flags, such as (?i)a, and (?P<name>...) groups.
// One refused pattern fails the whole filter list that holds it (read_file_filters), so the patch
// information arrives without its update summary. The README's "Filter grammar" lists the same.

// RE2's own default budget; expressions built into the program stay far below it.
inline constexpr std::int64_t default_regex_memory_budget = 8 << 20;

// Empty when RE2 does not take the pattern: a syntax error, a back-reference or look-around (which
// only a backtracking matcher can run), or a program beyond the budget. Nothing goes to stderr.
// The object is immutable and safe to share between threads.
std::shared_ptr<const re2::RE2> compile_bounded_regex(std::string_view pattern,
                                                      std::int64_t memory_budget = default_regex_memory_budget);

} // namespace morvek::core
