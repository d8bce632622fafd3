#include "core/src/text/json_nesting.h"

namespace morvek::core {
namespace {

using json = nlohmann::json;

// Counts the levels the parser is in and stops it past the limit; it builds nothing.
class depth_guard {
public:
    explicit depth_guard(std::size_t max_depth) : max_depth_(max_depth) {}

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool key(json::string_t&) { return true; }
    bool start_object(std::size_t) { return enter(); }
    bool start_array(std::size_t) { return enter(); }
    bool end_object() { return leave(); }
    bool end_array() { return leave(); }
    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

    bool too_deep() const { return too_deep_; }

private:
    bool enter()
    {
        too_deep_ = ++depth_ > max_depth_;
        return !too_deep_;
    }
    bool leave()
    {
        --depth_;
        return true;
    }

    std::size_t max_depth_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

} // namespace

bool json_nests_within(std::string_view text, std::size_t max_depth)
{
    depth_guard guard(max_depth);
    (void)json::sax_parse(text, &guard);
    return !guard.too_deep();
}

nlohmann::json parse_json_within_depth(std::string_view text, std::size_t max_depth)
{
    if (!json_nests_within(text, max_depth)) return json(json::value_t::discarded);
    return json::parse(text, nullptr, false, false);
}

} // namespace morvek::core
