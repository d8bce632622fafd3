#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QByteArray;

namespace morvek::utils {

// A SHA-1 digest value with a running hasher of its own. Copies carry only the digest bytes; the
// hasher belongs to the object, so hashing into a copy never disturbs the original.
//
// A patch database holds millions of them, so a digest of up to 20 bytes is kept inside the object
// (32 bytes in all, nothing on the heap). A longer one, which a database may still name and which
// must be written back as it came, and the hasher, live on the heap.
class sha1_digest {
public:
    static constexpr std::size_t size_in_bytes = 20;

    sha1_digest();
    ~sha1_digest();
    sha1_digest(const sha1_digest& other);
    sha1_digest(sha1_digest&& other) noexcept;
    sha1_digest& operator=(const sha1_digest& other);
    sha1_digest& operator=(sha1_digest&& other) noexcept;

    // Malformed text (odd length, a pair that is not hex) gives the empty digest.
    static sha1_digest from_hex(std::string_view hex);
    // One-shot digest of a buffer.
    static sha1_digest of(const void* data, std::size_t size);
    static sha1_digest of(std::span<const std::uint8_t> data) { return of(data.data(), data.size()); }

    void add_data(const void* data, std::size_t size);
    void add_data(std::span<const std::uint8_t> data) { add_data(data.data(), data.size()); }
    void add_data(std::string_view data) { add_data(data.data(), data.size()); }
    void add_data(const QByteArray& data);
    void finalize();
    void reset();

    bool empty() const noexcept { return size_ == 0; }
    std::span<const std::uint8_t> bytes() const noexcept;
    std::string to_hex() const;

    friend bool operator==(const sha1_digest& a, const sha1_digest& b) noexcept;

private:
    struct hasher;
    // What does not fit inside: the running hasher, and the bytes of a digest longer than 20.
    struct outside {
        std::unique_ptr<hasher> running;
        std::vector<std::uint8_t> long_bytes;
        ~outside();
    };
    hasher& running_hasher();
    void assign(std::span<const std::uint8_t> bytes);

    std::array<std::uint8_t, size_in_bytes> inside_{};
    std::uint32_t size_ = 0;
    std::unique_ptr<outside> outside_;
};

struct sha1_digest_hash {
    std::size_t operator()(const sha1_digest& digest) const noexcept;
};

} // namespace morvek::utils
