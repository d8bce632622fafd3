#pragma once

#include "core/src/patch/patchdb_error.h"
#include "platform/src/path_limit.h"
#include "utils/src/error.h"
#include "utils/src/sha1_digest.h"

#include <QDateTime>
#include <QIODevice>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvek::core {

// One data set (the game data or the launcher's files) as a patch server publishes it, or as the
// launcher last saw it installed.
struct patchdb {
    struct file_entry {
        static constexpr std::uint32_t state_current = 0;
        static constexpr std::uint32_t state_not_in_remote = 1;
        static constexpr std::uint32_t state_outdated = 2;

        utils::sha1_digest checksum;
        std::filesystem::path path;
        std::int64_t size = 0;
        std::vector<utils::sha1_digest> blocks;
        std::optional<QDateTime> mtime;
        // The patcher's verdict; never stored.
        std::optional<std::uint32_t> state;

        // An entry without a time stamp matches any time stamp; the state takes no part.
        friend bool operator==(const file_entry& a, const file_entry& b);
    };

    std::string version;
    std::uint32_t block_size = 0;
    std::optional<bool> is_dirty;
    std::optional<utils::sha1_digest> filters_hash;
    std::unordered_map<std::filesystem::path, file_entry> files;
};

// The largest block size we accept: the patcher holds whole blocks in memory, so a server that asked
// for more could make it allocate without bound.
inline constexpr std::int64_t max_block_size = 64 * 1024 * 1024;

// The longest relative path a database may name, in bytes. No file on this platform has a longer
// one, and every path is kept in memory and matched against the filters.
inline constexpr std::size_t max_patchdb_path_length = platform::max_path_length;

// What a whole update holds at its peak for each file its database lists (the downloaded text,
// both databases, the scan, the blocks taken in, the files written, the database saved), on
// benchmarks/patchdb_benchmark's Release build at 50,000 files: 1,978 bytes for an empty file
// (2,196 at a million), 3,692 for a file of three blocks. The budgets leave room for the
// allocator's slack.
inline constexpr std::int64_t update_bytes_per_empty_file = 2304;
inline constexpr std::int64_t update_bytes_per_few_block_file = 4096;

// The largest database the launcher reads, downloaded or its own, in bytes of text, derived from
// what a whole update holds per byte of it: 18.9 bytes for the densest text, a million empty files
// written compactly (14.9 for files of three blocks; benchmarks/patchdb_benchmark). At 19 per
// byte, a database at the ceiling (452 MB) updates within the budget of 8 GiB. The ceiling must
// hold the launcher's own file for a million files of a few blocks (indented, with time stamps,
// about 440 MB), or every start would hash every file again.
inline constexpr std::int64_t patchdb_memory_budget = std::int64_t{8} << 30;
inline constexpr std::int64_t patchdb_memory_per_text_byte = 19;
inline constexpr std::int64_t max_patchdb_bytes = patchdb_memory_budget / patchdb_memory_per_text_byte;

// How deep the text readers let a database nest. The format itself nests five deep (the document,
// the database, its file list, an entry, its block list); the rest leaves room for members a later
// format might add. Deeper text is no database of ours and is refused at once, before the parser
// holds anything for it.
inline constexpr std::size_t max_patchdb_depth = 16;

using patchdb_result = std::expected<std::shared_ptr<patchdb>, patchdb_error>;

patchdb_result read_patchdb(const nlohmann::json& document);
// The same as read_patchdb of the parsed text, without ever holding the parsed document.
patchdb_result read_patchdb_text(std::string_view text);
// The same, from a device read piece by piece; one larger than max_patchdb_bytes is refused unread.
patchdb_result read_patchdb_device(QIODevice& device);
std::expected<patchdb::file_entry, patchdb_error> read_patchdb_file_entry(const nlohmann::json& value);

// Paths in a database come from the server: only plain relative paths below the data set's root
// are taken ("a/b.txt"; no "..", ".", empty element, leading "/", backslash or NUL).
bool is_safe_relative_path(const std::string& utf8_path);

nlohmann::ordered_json patchdb_to_json(const patchdb& db);
nlohmann::ordered_json file_entry_to_json(const patchdb::file_entry& entry);
// The text that write_patchdb stores.
std::string patchdb_to_text(const patchdb& db);

// What the reader asks of an entry: as many blocks as its size needs at this block size. The count
// is bounded by the document's size and the block size by max_block_size, so nothing overflows.
bool blocks_fit_size(const patchdb::file_entry& entry, std::int64_t block_size);

} // namespace morvek::core
