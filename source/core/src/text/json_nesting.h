#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace morvek::core {

// Whether no container in the JSON text opens deeper than max_depth (the whole document being the
// first level). Reading stops at the first one that does, so a text of nothing but "[" costs
// nothing to refuse; a text that stops being JSON before that nests within, as far as it goes.
bool json_nests_within(std::string_view text, std::size_t max_depth);

// The text parsed whole, or a discarded value when it is not JSON or nests deeper than max_depth:
// a parser keeps tens of bytes for each level it is in, so a text of brackets costs many times
// its size before it is found not to be what its reader wants.
nlohmann::json parse_json_within_depth(std::string_view text, std::size_t max_depth);

} // namespace morvek::core
