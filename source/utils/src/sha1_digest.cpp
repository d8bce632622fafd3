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

sha1_digest::sha1_digest(const sha1_digest& other) : bytes_(other.bytes_) {}

sha1_digest::sha1_digest(sha1_digest&& other) noexcept : bytes_(std::move(other.bytes_)) {}

sha1_digest& sha1_digest::operator=(const sha1_digest& other)
{
    bytes_ = other.bytes_;
    return *this;
}

sha1_digest& sha1_digest::operator=(sha1_digest&& other) noexcept
{
    bytes_ = std::move(other.bytes_);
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

bool is_c_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a pair as std::stoi(pair, nullptr, 16) would: leading blanks and a sign are accepted and
// reading stops at the first character that is not a hex digit.
bool read_hex_pair(char first, char second, std::uint8_t& out)
{
    const char pair[2] = {first, second};
    std::size_t i = 0;
    while (i < 2 && is_c_space(pair[i])) ++i;
    bool negative = false;
    if (i < 2 && (pair[i] == '+' || pair[i] == '-')) {
        negative = pair[i] == '-';
        ++i;
    }
    if (i == 2 || hex_value(pair[i]) < 0) return false;
    int value = 0;
    for (; i < 2 && hex_value(pair[i]) >= 0; ++i) value = value * 16 + hex_value(pair[i]);
    if (negative) value = -value;
    out = static_cast<std::uint8_t>(value & 0xff);
    return true;
}

} // namespace

sha1_digest sha1_digest::from_hex(std::string_view hex)
{
    sha1_digest digest;
    if (hex.size() % 2 != 0) return digest;
    digest.bytes_.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        std::uint8_t byte = 0;
        if (!read_hex_pair(hex[i], hex[i + 1], byte)) {
            digest.bytes_.clear();
            return digest;
        }
        digest.bytes_.push_back(byte);
    }
    return digest;
}

sha1_digest sha1_digest::of(const void* data, std::size_t size)
{
    sha1_digest digest;
    digest.bytes_.resize(size_in_bytes);
    SHA1(static_cast<const unsigned char*>(data), size, digest.bytes_.data());
    return digest;
}

sha1_digest::hasher& sha1_digest::running_hasher()
{
    if (!hasher_) hasher_ = std::make_unique<hasher>();
    return *hasher_;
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
    bytes_.resize(size_in_bytes);
    unsigned int length = 0;
    EVP_DigestFinal_ex(h.context, bytes_.data(), &length);
    bytes_.resize(length);
    // The hasher starts over, as a finished hash would be useless to feed further.
    h.restart();
}

void sha1_digest::reset()
{
    if (hasher_) hasher_->restart();
    bytes_.clear();
}

std::string sha1_digest::to_hex() const
{
    return utils::to_hex(bytes_);
}

std::size_t sha1_digest_hash::operator()(const sha1_digest& digest) const noexcept
{
    // The bytes are already uniformly distributed; the first word is as good as any hash of them.
    std::size_t value = 0;
    const auto& bytes = digest.bytes();
    if (!bytes.empty()) std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value ^ bytes.size();
}

} // namespace morvek::utils
