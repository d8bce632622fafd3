#pragma once

#include "core/src/patch/patchdb_error.h"
#include "utils/src/sha1_digest.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace morvek::core {

// Which files of a data set the patcher manages. Readonly files are patched when missing but never
// counted as changed; ignored files are left alone.
enum class file_filter_type : std::uint32_t {
    ignore = 0,
    manage = 1,
    readonly = 2,
};

struct file_filter {
    std::regex expression;
    std::string pattern;
    file_filter_type type = file_filter_type::ignore;
};

using file_filter_list = std::vector<file_filter>;

std::expected<std::shared_ptr<file_filter_list>, patchdb_error> read_file_filters(const nlohmann::json& array);

// The first filter whose expression is found anywhere in the path decides; no match means ignore.
file_filter_type match_file_filter(const file_filter_list& filters, const std::filesystem::path& relative_path);

// Changes whenever a pattern, a type or the order changes; the scan compares it with the stored one.
utils::sha1_digest filters_hash(const file_filter_list& filters);

} // namespace morvek::core
