#pragma once

#include "platform/src/path_limit.h"
#include "utils/src/sha1_digest.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvek::core {

// A database names its files by their paths relative to the data set's root, as its text writes
// them: UTF-8, '/' between elements. They are kept as that text, once each: a std::filesystem::path
// holds an object for each element besides its text, several hundred bytes for a path of a few
// folders, and a database may list millions. They are looked up by the text or by a path.
std::string patchdb_key_text(const std::filesystem::path& path);
inline std::string_view patchdb_key_text(std::string_view text) noexcept { return text; }
inline std::string_view patchdb_key_text(const std::string& text) noexcept { return text; }
inline std::string_view patchdb_key_text(const char* text) noexcept { return text; }

struct patchdb_path_hash {
    using is_transparent = void;
    // Noexcept for text, so that the containers keep no copy of each hash beside each key.
    template <typename path_t>
    std::size_t operator()(const path_t& path) const noexcept(noexcept(patchdb_key_text(path)))
    {
        return std::hash<std::string_view>{}(patchdb_key_text(path));
    }
};

struct patchdb_path_equal {
    using is_transparent = void;
    template <typename a_t, typename b_t>
    bool operator()(const a_t& a, const b_t& b) const
    {
        return std::string_view(patchdb_key_text(a)) == std::string_view(patchdb_key_text(b));
    }
};

// One data set (the game data or the launcher's files) as a patch server publishes it, or as the
// launcher last saw it installed.
struct patchdb {
    // One file; the path it describes is its key in the file list.
    struct file_entry {
        static constexpr std::uint32_t state_current = 0;
        static constexpr std::uint32_t state_not_in_remote = 1;
        static constexpr std::uint32_t state_outdated = 2;

        utils::sha1_digest checksum;
        std::int64_t size = 0;
        std::vector<utils::sha1_digest> blocks;
        std::optional<QDateTime> mtime;
        // The patcher's verdict; never stored.
        std::optional<std::uint32_t> state;

        // An entry without a time stamp matches any time stamp; the state takes no part.
        friend bool operator==(const file_entry& a, const file_entry& b);
    };

    // An entry as the text lists it: the path it describes with what it says of the file.
    struct listed_file {
        std::string path;
        file_entry entry;
    };

    using file_list = std::unordered_map<std::string, file_entry, patchdb_path_hash, patchdb_path_equal>;

    std::string version;
    std::uint32_t block_size = 0;
    std::optional<bool> is_dirty;
    std::optional<utils::sha1_digest> filters_hash;
    file_list files;
};

// The largest block size we accept: the patcher holds whole blocks in memory, so a server that asked
// for more could make it allocate without bound.
inline constexpr std::int64_t max_block_size = 64 * 1024 * 1024;

// The longest relative path a database may name, in bytes. No file on this platform has a longer
// one, and every path is kept in memory and matched against the filters.
inline constexpr std::size_t max_patchdb_path_length = platform::max_path_length;

// What a whole update may hold at its peak for each file its database lists (the downloaded text,
// both databases, the scan, the blocks taken in, the files written, the database saved): a
// million files of a few blocks update within 2 GiB. benchmarks/patchdb_benchmark's Release build
// measures 572 bytes for an empty file and 833 for a file of three blocks at a million files
// (582 and 869 at 100,000; the sample run in benchmarks/README.md).
inline constexpr std::int64_t update_bytes_per_empty_file = 1024;
inline constexpr std::int64_t update_bytes_per_few_block_file = 2048;

// The largest database the launcher reads, downloaded or its own, in bytes of text, derived from
// what a whole update holds per byte of it: 4.93 bytes for the densest text, a million empty files
// written compactly (3.36 for files of three blocks; benchmarks/patchdb_benchmark). At 6 per byte,
// which leaves room for the allocator and for the updater's list of the blocks it asks for, a
// database at the ceiling (537 MB) updates within the budget of 3 GiB. The ceiling must hold the
// launcher's own file for a million files of a few blocks (indented, with time stamps, 456 MB), or
// every start would hash every file again.
inline constexpr std::int64_t patchdb_memory_budget = std::int64_t{3} << 30;
inline constexpr std::int64_t patchdb_memory_per_text_byte = 6;
inline constexpr std::int64_t max_patchdb_bytes = patchdb_memory_budget / patchdb_memory_per_text_byte;

// How deep the text readers let a database nest. The format itself nests five deep (the document,
// the database, its file list, an entry, its block list); the rest leaves room for members a later
// format might add. Deeper text is no database of ours and is refused at once, before the parser
// holds anything for it.
inline constexpr std::size_t max_patchdb_depth = 16;

// Paths in a database come from the server: only plain relative paths below the data set's root
// are taken ("a/b.txt"; no "..", ".", empty element, leading "/", backslash or NUL).
bool is_safe_relative_path(const std::string& utf8_path);

// What the reader asks of an entry: as many blocks as its size needs at this block size. The count
// is bounded by the document's size and the block size by max_block_size, so nothing overflows.
bool blocks_fit_size(const patchdb::file_entry& entry, std::int64_t block_size);

} // namespace morvek::core
