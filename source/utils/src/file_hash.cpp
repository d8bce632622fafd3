#include "utils/src/file_hash.h"

#include "utils/src/format.h"
#include "utils/src/sha1_digest.h"
#include "utils/src/text.h"

#include <QFile>

#include <array>
#include <numeric>

namespace morvek::utils {
namespace {

constexpr qint64 whole_read_limit = 2 * 1024 * 1024;
constexpr qint64 chunk_size = 1024 * 1024;

} // namespace

file_hash compute_file_hash(const std::filesystem::path& path)
{
    file_hash result;
    if (path.empty()) return result;

    QFile file(to_qstring(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return result;
    file.seek(0);

    sha1_digest digest;
    if (file.size() <= whole_read_limit) {
        digest.add_data(file.readAll());
    } else {
        // Bounded memory whatever the file's size; a failed read ends the hash where it stopped.
        for (;;) {
            const auto chunk = file.read(chunk_size);
            if (chunk.isEmpty()) break;
            digest.add_data(chunk);
        }
    }
    digest.finalize();

    const auto bytes = digest.bytes();
    result.digest = QByteArray(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<qsizetype>(bytes.size()));
    result.size = static_cast<std::uint32_t>(file.size() & 0xffffffffu);
    result.path = path;
    result.state = file_hash::hashed;
    return result;
}

std::string file_fingerprint(const file_hash& hash)
{
    if (hash.digest.isNull()) return {};

    std::vector<std::uint8_t> bytes{0x02, 0x00};
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>((hash.size >> shift) & 0xff));
    }
    for (const char c : hash.digest) bytes.push_back(static_cast<std::uint8_t>(c));
    const auto sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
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
