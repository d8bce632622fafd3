#pragma once

#include <cstddef>

namespace morvek::core {

// The longest content version of a data set, in bytes, whether a database or the patch information
// names it. A version names a revision (a counter, a date, a commit's hash) that is compared with
// the announced one, written to the log and shown in the version report; 128 bytes hold any such
// name twice over, and a longer text names no revision.
inline constexpr std::size_t max_data_version_length = 128;

} // namespace morvek::core
