#include "core/src/crypto/base64.h"

#include <crypto++/base64.h>
#include <crypto++/filters.h>

namespace morvek::core {

namespace {

constexpr int line_length = 72;

} // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) return "\n";
    std::string text;
    CryptoPP::StringSource source(bytes.data(), bytes.size(), true,
                                  new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text),
                                                              true, line_length));
    return text;
}

std::vector<std::uint8_t> base64_decode_bytes(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    if (text.empty()) return bytes;
    CryptoPP::StringSource source(
        reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size(), true,
        new CryptoPP::Base64Decoder(new CryptoPP::VectorSink(bytes)));
    return bytes;
}

std::string base64_decode(std::string_view text)
{
    const auto bytes = base64_decode_bytes(text);
    return {bytes.begin(), bytes.end()};
}

} // namespace morvek::core
