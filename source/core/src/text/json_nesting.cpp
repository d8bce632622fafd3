#include "core/src/text/json_nesting.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace morvek::core {
namespace {

using json = nlohmann::json;

// Builds the document from the parser's events within the depth guard.
class bounded_document {
public:
    explicit bounded_document(std::size_t max_depth) : depth_(max_depth) {}

    bool null() { return put(nullptr); }
    bool boolean(bool flag) { return put(flag); }
    bool number_integer(json::number_integer_t number) { return put(number); }
    bool number_unsigned(json::number_unsigned_t number) { return put(number); }
    bool number_float(json::number_float_t number, const json::string_t&) { return put(number); }
    bool string(json::string_t& text) { return put(std::move(text)); }
    bool binary(json::binary_t& bytes) { return put(std::move(bytes)); }
    bool key(json::string_t& name)
    {
        key_ = std::move(name);
        return true;
    }
    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

    json take() { return std::move(document_); }

private:
    template <typename value_t>
    bool put(value_t&& value)
    {
        place(json(std::forward<value_t>(value)));
        return true;
    }

    bool open(json::value_t type)
    {
        if (!depth_.enter()) return false;
        open_.push_back(place(json(type)));
        return true;
    }

    bool close()
    {
        depth_.leave();
        open_.pop_back();
        return true;
    }

    // Puts a value into the container the parser is in (a later member of the same name replaces
    // an earlier one, as in a parsed document); returns where it went. Only the innermost open
    // container grows, so the others' places stay put.
    json* place(json&& value)
    {
        if (open_.empty()) {
            document_ = std::move(value);
            return &document_;
        }
        json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        json& slot = container[key_];
        slot = std::move(value);
        return &slot;
    }

    json_depth_guard depth_;
    std::vector<json*> open_;
    std::string key_;
    json document_;
};

} // namespace

nlohmann::json parse_json_within_depth(std::string_view text, std::size_t max_depth)
{
    bounded_document builder(max_depth);
    if (!json::sax_parse(text, &builder)) return json(json::value_t::discarded);
    return builder.take();
}

} // namespace morvek::core
