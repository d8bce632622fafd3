// A file-filter list as the patch information carries it, and paths matched against it. An input
// is an object: "filters", the list, and "paths", texts to match.

#include "fuzz/fuzz_target.h"

#include "core/src/patch/file_filter.h"
#include "utils/src/text.h"

#include <nlohmann/json.hpp>

namespace morvek::fuzz {
namespace {

using nlohmann::json;

verdict read_filters(const std::string& input)
{
    // Parsing without exceptions turns malformed text into a discarded value, which is refused
    // like a missing "filters" member.
    const auto document = json::parse(input, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("filters")) return verdict::refused;
    const auto filters = core::read_file_filters(document["filters"]);
    // A refused list must still carry parse_failed and a non-empty message no longer than twice
    // the shown-text limit.
    if (!filters) {
        expect(filters.error().code == utils::error::parse_failed && !filters.error().message.empty(),
               "a refused list gives parse_failed and a message");
        expect(filters.error().message.size() <= 2 * utils::max_shown_text_length,
               "a message quotes little of the input");
        return verdict::refused;
    }
    // This list is checked against max_file_filters itself, with no room for an extra filter.
    expect((*filters)->size() <= core::max_file_filters, "a list stays within the limit");
    for (const auto& filter : **filters) {
        expect(filter.pattern.size() <= core::max_file_filter_pattern_length && filter.expression,
               "every filter is compiled and within the limit");
    }
    (void)core::filters_hash(**filters);
    // The hash and the matches are computed only to exercise that code, and their results are
    // dropped; a non-array "paths" member or a non-string entry is skipped, and the input stays
    // accepted.
    if (document.contains("paths") && document["paths"].is_array()) {
        for (const auto& path : document["paths"]) {
            if (path.is_string()) {
                (void)core::match_file_filter(**filters, path.get<std::string>());
            }
        }
    }
    return verdict::accepted;
}

std::vector<std::string> filter_dictionary()
{
    auto tokens = json_tokens();
    // Besides the keys and type names, the tokens are pieces of regular-expression syntax,
    // including nested quantifiers, lookarounds, backreferences and large repeat counts, plus two
    // non-ASCII byte tokens.
    for (const char* token :
         {"\"pattern\"", "\"type\"", "\"paths\"", "\"filters\"", "\"m\"", "\"r\"", "\"i\"", "\"manage\"",
          "\"readonly\"", "\"ignore\"", "(", ")", "(?:", "(?=", "(?!", "(?<=", "\\\\1", "\\\\d", "\\\\w", "\\\\s",
          "\\\\b", "\\\\p{L}", "\\\\C", "[", "]", "[^", "[a-z]", "[[:alpha:]]", "-", "*", "+", "?", "*?", "+?",
          "{", "}", "{2}", "{1000}", "{0,}", "{1000,1000}", "|", "^", "$", ".", ".*", "\\\\", "\\\\.", "(a+)+$",
          "^gamedata/", "data/", "\xc3\xa9", "\xff"}) {
        tokens.emplace_back(token);
    }
    return tokens;
}

} // namespace

fuzz_target file_filters_target()
{
    // There is no fixture, so prepare only wraps read_filters; the name and the seed folder are
    // both "file_filters".
    return {"file_filters", "file_filters", filter_dictionary(), [] { return fuzz_runner(read_filters); }};
}

} // namespace morvek::fuzz
