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

sha1_digest::outside::~outside() = default;

sha1_digest::sha1_digest() = default;
sha1_digest::~sha1_digest() = default;

sha1_digest::sha1_digest(const sha1_digest& other)
{
    assign(other.bytes());
}

sha1_digest::sha1_digest(sha1_digest&& other) noexcept
    : inside_(other.inside_), size_(other.size_)
{
    // Only the bytes move; each object keeps its own hasher.
    if (size_ > size_in_bytes) {
        outside_ = std::make_unique<outside>();
        outside_->long_bytes = std::move(other.outside_->long_bytes);
    }
    other.size_ = 0;
}

sha1_digest& sha1_digest::operator=(const sha1_digest& other)
{
    if (this != &other) assign(other.bytes());
    return *this;
}

sha1_digest& sha1_digest::operator=(sha1_digest&& other) noexcept
{
    if (this == &other) return *this;
    if (other.size_ > size_in_bytes) {
        if (!outside_) outside_ = std::make_unique<outside>();
        outside_->long_bytes = std::move(other.outside_->long_bytes);
    } else {
        inside_ = other.inside_;
        if (outside_) outside_->long_bytes = {};
    }
    size_ = other.size_;
    other.size_ = 0;
    return *this;
}

void sha1_digest::assign(std::span<const std::uint8_t> bytes)
{
    size_ = static_cast<std::uint32_t>(bytes.size());
    if (bytes.size() <= size_in_bytes) {
        std::copy(bytes.begin(), bytes.end(), inside_.begin());
        if (outside_) outside_->long_bytes = {};
        return;
    }
    if (!outside_) outside_ = std::make_unique<outside>();
    outside_->long_bytes.assign(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> sha1_digest::bytes() const noexcept
{
    if (size_ > size_in_bytes) return outside_->long_bytes;
    return {inside_.data(), size_};
}

bool operator==(const sha1_digest& a, const sha1_digest& b) noexcept
{
    const auto x = a.bytes();
    const auto y = b.bytes();
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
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
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (!read_hex_pair(hex[i], hex[i + 1], bytes[i / 2])) return digest;
    }
    digest.assign(bytes);
    return digest;
}

sha1_digest sha1_digest::of(const void* data, std::size_t size)
{
    sha1_digest digest;
    SHA1(static_cast<const unsigned char*>(data), size, digest.inside_.data());
    digest.size_ = size_in_bytes;
    return digest;
}

sha1_digest::hasher& sha1_digest::running_hasher()
{
    if (!outside_) outside_ = std::make_unique<outside>();
    if (!outside_->running) outside_->running = std::make_unique<hasher>();
    return *outside_->running;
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
    EVP_DigestFinal_ex(h.context, inside_.data(), &length);
    size_ = length;
    outside_->long_bytes = {};
    // The hasher starts over, as a finished hash would be useless to feed further.
    h.restart();
}

void sha1_digest::reset()
{
    if (outside_) {
        if (outside_->running) outside_->running->restart();
        outside_->long_bytes = {};
    }
    size_ = 0;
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
    if (!bytes.empty()) std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value ^ bytes.size();
}

} // namespace morvek::utils
