#pragma once

// The one place that chooses the formatting library. The program uses std::format's syntax; this
// standard library has no <format> yet, so {fmt} stands in. Switching is an edit of this file.
#include <fmt/format.h>

namespace morvek::utils {

using ::fmt::format;
using ::fmt::format_args;
using ::fmt::format_error;
using ::fmt::format_string;
using ::fmt::format_to;
using ::fmt::make_format_args;
using ::fmt::vformat;

} // namespace morvek::utils
