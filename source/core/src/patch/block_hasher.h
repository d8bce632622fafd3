#pragma once

#include "utils/src/sha1_digest.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace morvek::core {

// The whole-file digest and the block digests of one file, read once.
struct hashed_file {
    // file_not_found when the file cannot be opened, parse_failed when a read fails; reason says
    // why in the operating system's words.
    std::error_code error;
    std::string reason;
    utils::sha1_digest checksum;
    std::vector<utils::sha1_digest> blocks;
    std::int64_t size = 0;
};

// Hashes a list of files on a pool of threads while the caller takes the results in list order.
// Files are read in pieces of whole blocks, so memory stays bounded whatever their sizes; the digest
// of the whole file is computed by the thread that reads it, and the block digests of a large file
// are spread over the other threads, so one big file does not leave the pool idle.
class block_hasher {
public:
    // threads 0 means one per processor that the process may run on.
    block_hasher(std::vector<std::filesystem::path> files, std::uint32_t block_size, unsigned threads = 0);
    ~block_hasher();
    block_hasher(const block_hasher&) = delete;
    block_hasher& operator=(const block_hasher&) = delete;

    std::size_t size() const noexcept;
    unsigned thread_count() const noexcept;
    // Waits for the file at that position of the list; each position is taken once.
    hashed_file take(std::size_t index);

    // One file on the calling thread.
    static hashed_file hash(const std::filesystem::path& file, std::uint32_t block_size);

private:
    struct pool;
    std::unique_ptr<pool> pool_;
};

} // namespace morvek::core
