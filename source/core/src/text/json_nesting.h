#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string_view>

namespace morvek::core {

// How the readers of outside JSON refuse nesting deeper than theirs: a handler of the parser's
// events counts the levels it opens, in the one pass that reads the text, and stops the parser
// at the first container too deep. A parser keeps tens of bytes for each level it is in, so a
// text of nothing but "[" would otherwise cost many times its size before it was refused.
class json_depth_guard {
public:
    explicit json_depth_guard(std::size_t max_depth) noexcept : max_depth_(max_depth) {}

    // A container opens (the whole document being the first level); false when it is too deep.
    bool enter() noexcept
    {
        exceeded_ = ++depth_ > max_depth_;
        return !exceeded_;
    }
    void leave() noexcept { --depth_; }
    bool exceeded() const noexcept { return exceeded_; }

private:
    std::size_t max_depth_;
    std::size_t depth_ = 0;
    bool exceeded_ = false;
};

// The text parsed whole in one pass, or a discarded value when it is not JSON or nests deeper
// than max_depth. Each text of it is held once: the parser's token moves into the document.
nlohmann::json parse_json_within_depth(std::string_view text, std::size_t max_depth);

} // namespace morvek::core
