/*
 * Hashes a file with SHA-1 up to the size its open found, and turns a hash record into a
 * colon-separated hex fingerprint with a check byte.
 */
#include "utils/src/file_hash.h"

#include "utils/src/format.h"
#include "utils/src/sha1_digest.h"

#include "platform/src/descriptor.h"
#include "platform/src/regular_file.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace morvek::utils {
namespace {

constexpr std::int64_t chunk_size = 1024 * 1024;

} // namespace

file_hash compute_file_hash(const std::filesystem::path& path, std::stop_token stop)
{
    if (path.empty()) return {};
    const auto opened = platform::open_regular_file(path, false, true);
    // An empty path, a failed open or a non-regular file all give the default record, whose state
    // is not_read and digest null, so file_fingerprint gives empty text for it.
    if (!opened) return {};
    const platform::owned_descriptor file(opened->handle);

    // No further than the size the open found, which the fingerprint gives: a file another program
    // keeps appending to would never be done. A failed read, or a file cut meanwhile, ends the
    // hash where it stopped.
    sha1_digest digest;
    std::vector<std::uint8_t> chunk(chunk_size);
    for (std::int64_t offset = 0; offset < opened->size;) {
        if (stop.stop_requested()) return {};
        // Example: a 2.5 MiB file is read as 1 MiB, 1 MiB, then 0.5 MiB.
        const auto wanted = std::min(chunk_size, opened->size - offset);
        const auto got = platform::read_at(file.get(), offset, chunk.data(), wanted);
        if (!got || *got == 0) break;
        digest.add_data(chunk.data(), static_cast<std::size_t>(*got));
        offset += *got;
    }
    digest.finalize();

    file_hash result;
    const auto bytes = digest.bytes();
    result.digest = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // Example: a size of 5 GiB, 0x140000000, is kept as 0x40000000; the size is the open's even
    // when reading stopped short.
    result.size = static_cast<std::uint32_t>(opened->size & 0xffffffff);
    result.path = path;
    result.state = file_hash::hashed;
    return result;
}

std::string file_fingerprint(const file_hash& hash)
{
    if (hash.digest.isNull()) return {};

    std::vector<std::uint8_t> bytes{0x02, 0x00};
    for (int shift = 0; shift < 32; shift += 8) {
        // The size goes in low byte first.
        bytes.push_back(static_cast<std::uint8_t>((hash.size >> shift) & 0xff));
    }
    for (const char c : hash.digest) bytes.push_back(static_cast<std::uint8_t>(c));
    const auto sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
    // The sum is taken with the check byte still 0, so adding the byte brings it to a multiple of
    // 256: a sum ending in 0x37 gives 0xc9, one ending in 0x00 gives 0x00.
    bytes[1] = static_cast<std::uint8_t>((256u - (sum & 0xffu)) & 0xffu);

    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) text.push_back(':');
        text += format("{:02x}", bytes[i]);
    }
    return text;
}

} // namespace morvek::utils
