#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class QByteArray;

namespace morvek::utils {

// A SHA-1 digest value with a running hasher of its own. Copies carry only the digest bytes; the
// hasher belongs to the object, so hashing into a copy never disturbs the original.
//
// A patch database holds millions of them, so the 20 bytes are kept inside the object (32 bytes in
// all); only a running hasher lives on the heap. A digest holds 20 bytes or none.
class sha1_digest {
public:
    static constexpr std::size_t size_in_bytes = 20;

    sha1_digest();
    ~sha1_digest();
    sha1_digest(const sha1_digest& other);
    sha1_digest(sha1_digest&& other) noexcept;
    sha1_digest& operator=(const sha1_digest& other);
    sha1_digest& operator=(sha1_digest&& other) noexcept;

    // A digest is written as exactly 40 hex digits, in either case, wherever the program reads one
    // (patch databases, block ids): any other text gives the empty digest, which every reader
    // refuses, so no text a server sends is held for a digest that could never match.
    static sha1_digest from_hex(std::string_view hex);
    static constexpr std::size_t hex_length = 2 * size_in_bytes;
    // One-shot digest of a buffer.
    static sha1_digest of(const void* data, std::size_t size);
    static sha1_digest of(std::span<const std::uint8_t> data) { return of(data.data(), data.size()); }

    void add_data(const void* data, std::size_t size);
    void add_data(std::span<const std::uint8_t> data) { add_data(data.data(), data.size()); }
    void add_data(std::string_view data) { add_data(data.data(), data.size()); }
    void add_data(const QByteArray& data);
    void finalize();
    void reset();

    bool empty() const noexcept { return !held_; }
    std::span<const std::uint8_t> bytes() const noexcept { return {bytes_.data(), held_ ? size_in_bytes : 0}; }
    std::string to_hex() const;

    friend bool operator==(const sha1_digest& a, const sha1_digest& b) noexcept
    {
        return a.held_ == b.held_ && (!a.held_ || a.bytes_ == b.bytes_);
    }

private:
    struct hasher;
    hasher& running_hasher();

    std::array<std::uint8_t, size_in_bytes> bytes_{};
    bool held_ = false;
    std::unique_ptr<hasher> running_;
};

struct sha1_digest_hash {
    // The bytes are already uniformly distributed; the first word is as good as any hash of them.
    std::size_t operator()(const sha1_digest& digest) const noexcept
    {
        std::size_t value = 0;
        const auto bytes = digest.bytes();
        if (!bytes.empty()) std::memcpy(&value, bytes.data(), sizeof value);
        return value;
    }
};

} // namespace morvek::utils
