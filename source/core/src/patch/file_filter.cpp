/*
 * Turns a server's filter list from JSON into compiled, size-bounded regular expressions, picks a
 * path's filter type by the first match, and digests the list so a scan can tell when it changed.
 * read_file_filters checks each element's shape, keyword and pattern in turn and stops at the
 * first bad one, naming its position; make_file_filter does the length and memory checks.
 */
#include "core/src/patch/file_filter.h"

#include "core/src/text/bounded_regex.h"
#include "utils/src/format.h"
#include "utils/src/text.h"

#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace morvek::core {

namespace {

std::optional<file_filter_type> type_from_keyword(std::string_view keyword)
{
    // Full words and single letters both name a type; any other text, including other letter
    // cases, makes the caller reject the element.
    if (keyword == "ignore" || keyword == "i") return file_filter_type::ignore;
    if (keyword == "manage" || keyword == "m") return file_filter_type::manage;
    if (keyword == "readonly" || keyword == "r") return file_filter_type::readonly;
    return {};
}

} // namespace

std::optional<file_filter> make_file_filter(const std::string& pattern, file_filter_type type)
{
    // Length is checked before compiling, so an overlong pattern costs nothing to refuse.
    if (pattern.size() > max_file_filter_pattern_length) return std::nullopt;
    auto expression = compile_bounded_regex(pattern, file_filter_memory_budget);
    if (!expression) return std::nullopt;
    return file_filter{std::move(expression), pattern, type};
}

std::expected<std::shared_ptr<file_filter_list>, patchdb_error> read_file_filters(const nlohmann::json& array)
{
    if (!array.is_array()) return patchdb_failure("Missing filter list data");
    auto filters = std::make_shared<file_filter_list>();
    // Capped so an oversized array cannot force a large reservation before the count check below
    // refuses it.
    filters->reserve(std::min(array.size(), max_file_filters));
    for (const auto& element : array) {
        const auto i = filters->size();
        // Reached only at the element after the limit, so a list of exactly max_file_filters
        // elements passes.
        if (i == max_file_filters) return patchdb_failure(utils::format("Invalid file filter data: {}", i));
        if (!element.is_object() || !element.contains("pattern") || !element.contains("type")) {
            return patchdb_failure(utils::format("Missing file filter data: {}", i));
        }
        const auto& pattern = element["pattern"];
        const auto& keyword = element["type"];
        if (!pattern.is_string() || !keyword.is_string()) {
            return patchdb_failure(utils::format("Invalid file filter data: {}", i));
        }
        const auto& keyword_text = keyword.get_ref<const std::string&>();
        const auto type = type_from_keyword(keyword_text);
        if (!type) {
            return patchdb_failure(utils::format("Invalid file filter type: {}: {}", i, utils::shortened(keyword_text)));
        }
        const auto& pattern_text = pattern.get_ref<const std::string&>();
        auto filter = make_file_filter(pattern_text, *type);
        if (!filter) {
            return patchdb_failure(utils::format("Invalid file filter regex: {}: {}", i, utils::shortened(pattern_text)));
        }
        filters->push_back(std::move(*filter));
    }
    return filters;
}

file_filter_type match_file_filter(const file_filter_list& filters, std::string_view relative_path)
{
    for (const auto& filter : filters) {
        // PartialMatch finds the expression anywhere in the path, not across the whole of it,
        // unless the pattern anchors itself.
        if (filter.expression && re2::RE2::PartialMatch(relative_path, *filter.expression)) return filter.type;
    }
    return file_filter_type::ignore;
}

utils::sha1_digest filters_hash(const file_filter_list& filters)
{
    utils::sha1_digest hash;
    for (const auto& filter : filters) {
        hash.add_data(filter.pattern);
        const auto type = static_cast<std::uint32_t>(filter.type);
        // The type goes in as four little-endian bytes, so the digest does not depend on the
        // host's byte order.
        const std::array<std::uint8_t, 4> bytes = {
            static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8),
            static_cast<std::uint8_t>(type >> 16), static_cast<std::uint8_t>(type >> 24)};
        hash.add_data(bytes.data(), bytes.size());
    }
    hash.finalize();
    return hash;
}

} // namespace morvek::core
