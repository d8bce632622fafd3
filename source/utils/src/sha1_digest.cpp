#include "utils/src/sha1_digest.h"

#include "utils/src/text.h"

#include <QByteArray>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace morvek::utils {

namespace {

// OpenSSL's SHA-1 is clearly faster here than Qt's, and patching hashes every byte twice. Its
// algorithm is looked up once for the process: OpenSSL would otherwise find it again by name, under
// a lock, for every digest begun, which a patch of small blocks feels.
const EVP_MD* sha1_algorithm()
{
    static const EVP_MD* const algorithm = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        if (fetched == nullptr) throw std::runtime_error("SHA-1 is not available");
        return fetched;
    }();
    return algorithm;
}

} // namespace

struct sha1_digest::hasher {
    hasher() : context(EVP_MD_CTX_new()) { restart(); }
    ~hasher() { EVP_MD_CTX_free(context); }
    hasher(const hasher&) = delete;
    hasher& operator=(const hasher&) = delete;

    void restart()
    {
        if (context == nullptr || EVP_DigestInit_ex(context, sha1_algorithm(), nullptr) != 1) {
            throw std::runtime_error("SHA-1 is not available");
        }
    }

    EVP_MD_CTX* context;
};

sha1_digest::sha1_digest() = default;
sha1_digest::~sha1_digest() = default;

// Only the bytes travel; each object keeps its own hasher.
sha1_digest::sha1_digest(const sha1_digest& other) : bytes_(other.bytes_), held_(other.held_) {}

sha1_digest::sha1_digest(sha1_digest&& other) noexcept : bytes_(other.bytes_), held_(other.held_)
{
    other.held_ = false;
}

sha1_digest& sha1_digest::operator=(const sha1_digest& other)
{
    bytes_ = other.bytes_;
    held_ = other.held_;
    return *this;
}

sha1_digest& sha1_digest::operator=(sha1_digest&& other) noexcept
{
    if (this == &other) return *this;
    bytes_ = other.bytes_;
    held_ = other.held_;
    other.held_ = false;
    return *this;
}

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

sha1_digest sha1_digest::from_hex(std::string_view hex)
{
    sha1_digest digest;
    if (hex.size() != hex_length) return digest;
    for (std::size_t i = 0; i < size_in_bytes; ++i) {
        const int high = hex_value(hex[2 * i]);
        const int low = hex_value(hex[2 * i + 1]);
        if (high < 0 || low < 0) return {};
        digest.bytes_[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    digest.held_ = true;
    return digest;
}

sha1_digest sha1_digest::of(const void* data, std::size_t size)
{
    // Each thread keeps one hasher for its one-shot digests, so that a digest of a small block
    // costs the hashing and not a hasher made and freed around it.
    thread_local hasher one_shot;
    sha1_digest digest;
    unsigned int length = 0;
    if (EVP_DigestUpdate(one_shot.context, data, size) != 1
        || EVP_DigestFinal_ex(one_shot.context, digest.bytes_.data(), &length) != 1) {
        throw std::runtime_error("SHA-1 failed");
    }
    one_shot.restart();
    digest.held_ = length == size_in_bytes;
    return digest;
}

sha1_digest::hasher& sha1_digest::running_hasher()
{
    if (!running_) running_ = std::make_unique<hasher>();
    return *running_;
}

void sha1_digest::add_data(const void* data, std::size_t size)
{
    EVP_DigestUpdate(running_hasher().context, data, size);
}

void sha1_digest::add_data(const QByteArray& data)
{
    add_data(data.constData(), static_cast<std::size_t>(data.size()));
}

void sha1_digest::finalize()
{
    auto& h = running_hasher();
    unsigned int length = 0;
    EVP_DigestFinal_ex(h.context, bytes_.data(), &length);
    held_ = length == size_in_bytes;
    // The hasher starts over, as a finished hash would be useless to feed further.
    h.restart();
}

void sha1_digest::reset()
{
    if (running_) running_->restart();
    held_ = false;
}

std::string sha1_digest::to_hex() const
{
    return utils::to_hex(bytes());
}

} // namespace morvek::utils
