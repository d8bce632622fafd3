#pragma once

#include "core/src/patch/patchdb_error.h"
#include "utils/src/sha1_digest.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace morvek::core {

// Which files of a data set the patcher manages. Readonly files are patched when missing but never
// counted as changed; ignored files are left alone.
enum class file_filter_type : std::uint32_t {
    ignore = 0,
    manage = 1,
    readonly = 2,
};

struct file_filter {
    // Shared by every copy: a compiled expression never changes and may be used by many threads.
    std::shared_ptr<const re2::RE2> expression;
    std::string pattern;
    file_filter_type type = file_filter_type::ignore;
};

using file_filter_list = std::vector<file_filter>;

// What a list from a server may hold. Real lists name a few folders and file kinds; the bounds keep
// what a hostile one can make the launcher compile and keep, and the messages that quote it, small.
inline constexpr std::size_t max_file_filter_pattern_length = 1024;
inline constexpr std::size_t max_file_filters = 256;
// The compiled program and matching state of one pattern stay within this.
inline constexpr std::int64_t file_filter_memory_budget = 1 << 20;

// Empty when the pattern does not compile, is longer than the limit or needs more than the budget.
std::optional<file_filter> make_file_filter(const std::string& pattern, file_filter_type type);

std::expected<std::shared_ptr<file_filter_list>, patchdb_error> read_file_filters(const nlohmann::json& array);

// The first filter whose expression is found anywhere in the path decides; no match means ignore.
// The path is the text a patch database keys its files by ("data/a.bin").
file_filter_type match_file_filter(const file_filter_list& filters, std::string_view relative_path);

// Changes whenever a pattern, a type or the order changes; the scan compares it with the stored one.
utils::sha1_digest filters_hash(const file_filter_list& filters);

} // namespace morvek::core
