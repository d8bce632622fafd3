#pragma once

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

namespace morvek::utils {

// One hashed file, as sent with token requests and printed in the report.
struct file_hash {
    static constexpr std::uint32_t not_read = 0;
    static constexpr std::uint32_t hashed = 2;

    std::uint32_t state = not_read;
    std::filesystem::path path;
    std::uint32_t size = 0; // low 32 bits of the file's size
    QByteArray digest;      // 20 raw SHA-1 bytes; null until read
};

// Only a regular file (or one a link leads to) is hashed: a FIFO or a device in the file's place
// gives the not-read record at once, as a file that cannot be opened does; that is not an error.
// The file is read as far as the size its open found, in chunks of 1 MiB whatever that size, and
// the stop is looked at before each one: a hash that is stopped gives the not-read record too.
file_hash compute_file_hash(const std::filesystem::path& path, std::stop_token stop = {});

// "02:cc:ss:ss:ss:ss:" then the digest bytes, all as two hex digits joined by ':'; the check byte
// cc makes every byte sum to 0 mod 256. Empty for a file that was not read.
std::string file_fingerprint(const file_hash& hash);

} // namespace morvek::utils
