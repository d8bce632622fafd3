#include "utils/src/sha1_digest.h"

#include "utils/src/text.h"

#include <QByteArray>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace morvek::utils {

// OpenSSL's SHA-1 is clearly faster here than Qt's, and patching hashes every byte twice.
struct sha1_digest::hasher {
    hasher() : context(EVP_MD_CTX_new()) { restart(); }
    ~hasher() { EVP_MD_CTX_free(context); }
    hasher(const hasher&) = delete;
    hasher& operator=(const hasher&) = delete;

    void restart()
    {
        if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha1(), nullptr) != 1) {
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

std::span<const std::uint8_t> sha1_digest::bytes() const noexcept
{
    return {bytes_.data(), held_ ? size_in_bytes : 0};
}

bool operator==(const sha1_digest& a, const sha1_digest& b) noexcept
{
    return a.held_ == b.held_ && (!a.held_ || a.bytes_ == b.bytes_);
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
    sha1_digest digest;
    SHA1(static_cast<const unsigned char*>(data), size, digest.bytes_.data());
    digest.held_ = true;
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

std::size_t sha1_digest_hash::operator()(const sha1_digest& digest) const noexcept
{
    // The bytes are already uniformly distributed; the first word is as good as any hash of them.
    std::size_t value = 0;
    const auto bytes = digest.bytes();
    if (!bytes.empty()) std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

} // namespace morvek::utils
