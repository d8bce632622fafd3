/*
 * Implements the file-entry equality, the key text a path is stored under, the check that a block
 * count fits a file's size, and the check that keeps server paths plain and relative.
 */
#include "core/src/patch/patchdb.h"

#include <algorithm>

namespace morvek::core {

bool operator==(const patchdb::file_entry& a, const patchdb::file_entry& b)
{
    if (a.checksum != b.checksum || a.size != b.size || a.blocks != b.blocks) return false;
    // Time stamps are compared only when both entries have one.
    return !a.mtime || !b.mtime || *a.mtime == *b.mtime;
}

std::string patchdb_key_text(const std::filesystem::path& path)
{
    const auto text = path.generic_u8string();
    return {text.begin(), text.end()};
}

bool blocks_fit_size(const patchdb::file_entry& entry, std::int64_t block_size)
{
    const auto n = static_cast<std::int64_t>(entry.blocks.size());
    // Example: at block size 4, three blocks fit sizes 8 through 12, and no blocks fit only size
    // 0.
    return std::max<std::int64_t>(n - 1, 0) * block_size <= entry.size && entry.size <= n * block_size;
}

bool is_safe_relative_path(const std::string& utf8_path)
{
    if (utf8_path.empty() || utf8_path.front() == '/') return false;
    if (utf8_path.find('\\') != std::string::npos || utf8_path.find('\0') != std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    // Using <= lets the loop read the element after the last '/', so "a/" gives an empty element
    // and is refused.
    while (start <= utf8_path.size()) {
        const auto end = std::min(utf8_path.find('/', start), utf8_path.size());
        const std::string_view element(utf8_path.data() + start, end - start);
        if (element.empty() || element == "." || element == "..") return false;
        start = end + 1;
    }
    return true;
}

} // namespace morvek::core
