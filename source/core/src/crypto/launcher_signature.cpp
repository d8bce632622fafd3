#include "core/src/crypto/launcher_signature.h"

#include <cryptopp/xed25519.h>

#include <algorithm>
#include <array>
#include <istream>
#include <streambuf>
#include <vector>

#ifndef MORVEK_LAUNCHER_SIGNING_KEY
#define MORVEK_LAUNCHER_SIGNING_KEY ""
#endif
#ifndef MORVEK_LAUNCHER_SIGNING_KEY_IS_DEMO
#define MORVEK_LAUNCHER_SIGNING_KEY_IS_DEMO 0
#endif

namespace morvek::core {
namespace {

int hex_value(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool decode_key(std::string_view hex, std::vector<CryptoPP::byte>& out)
{
    if (hex.size() != launcher_public_key_size * 2) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_value(hex[i]);
        const int low = hex_value(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<CryptoPP::byte>(high * 16 + low));
    }
    return true;
}

// A name that could not be a file name of its own: a zero byte would move the boundary between
// name and bytes in the signed message, a separator would point outside the launcher's folder.
bool is_plain_file_name(std::string_view name)
{
    return !name.empty() && name.find_first_of(std::string_view("\0/\\", 3)) == std::string_view::npos;
}

// The order of the group (RFC 8032's L), little-endian. Only S < L is a canonical signature; the
// verifier below reduces S instead of refusing it, so this check keeps S + L from passing too.
constexpr std::array<CryptoPP::byte, 32> group_order{
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

bool has_canonical_scalar(std::span<const std::uint8_t> signature)
{
    const auto scalar = signature.subspan(32);
    for (std::size_t i = scalar.size(); i-- > 0;) {
        if (scalar[i] != group_order[i]) return scalar[i] < group_order[i];
    }
    return false;
}

// Reads the signed message (the name, one zero byte, the bytes) straight from where its parts
// lie, so that verifying a launcher of hundreds of MiB does not copy it first.
class signed_message_buffer : public std::streambuf {
public:
    signed_message_buffer(std::string_view name, std::span<const std::uint8_t> data)
        : parts_{std::span(reinterpret_cast<const char*>(name.data()), name.size()),
                 std::span(&separator_, 1),
                 std::span(reinterpret_cast<const char*>(data.data()), data.size())}
    {
    }

protected:
    int_type underflow() override
    {
        while (next_ < parts_.size()) {
            const auto part = parts_[next_++];
            if (part.empty()) continue;
            // The get area is only read from; streambuf merely wants a non-const pointer.
            char* begin = const_cast<char*>(part.data());
            setg(begin, begin, begin + part.size());
            return traits_type::to_int_type(*begin);
        }
        return traits_type::eof();
    }

private:
    static constexpr char separator_ = 0;
    std::array<std::span<const char>, 3> parts_;
    std::size_t next_ = 0;
};

} // namespace

std::string trusted_launcher_key_hex()
{
    return MORVEK_LAUNCHER_SIGNING_KEY;
}

bool trusted_launcher_key_is_demo()
{
    return MORVEK_LAUNCHER_SIGNING_KEY_IS_DEMO != 0;
}

bool verify_launcher_signature(std::string_view served_name, std::span<const std::uint8_t> data,
                               std::span<const std::uint8_t> signature,
                               std::string_view public_key_hex)
{
    if (!is_plain_file_name(served_name) || data.empty()) return false;
    if (signature.size() != launcher_signature_size || !has_canonical_scalar(signature)) return false;
    std::vector<CryptoPP::byte> raw_key;
    if (!decode_key(public_key_hex, raw_key)) return false;

    try {
        const CryptoPP::ed25519::Verifier verifier(raw_key.data());
        signed_message_buffer buffer(served_name, data);
        std::istream message(&buffer);
        return verifier.VerifyStream(message, signature.data(), signature.size());
    } catch (const CryptoPP::Exception&) {
        // A key that is no point of the curve.
        return false;
    }
}

} // namespace morvek::core
