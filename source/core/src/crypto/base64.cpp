/*
 * Encodes and decodes Base64 through Crypto++ filter chains, each a source pushing all its input
 * through an encoder or decoder into a sink. base64_decode_start cuts the text after enough
 * alphabet characters, so only its first groups are decoded.
 */
#include "core/src/crypto/base64.h"

#include <crypto++/base64.h>
#include <crypto++/filters.h>

namespace morvek::core {

namespace {

constexpr int line_length = 72;

bool in_alphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes)
{
    // Handled here so that empty input still ends in the line end every other output ends in.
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

std::string base64_decode_start(std::string_view text, std::size_t bytes)
{
    // Four characters of the alphabet for every three bytes; whatever else the text holds between
    // them is skipped by the decoder and so counted out here.
    const std::size_t characters = (bytes + 2) / 3 * 4;
    // Example: 5 bytes need (5 + 2) / 3 * 4 = 8 alphabet characters, so the text is cut after its
    // eighth one and 6 bytes come out.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (in_alphabet(text[i]) && ++seen == characters) return base64_decode(text.substr(0, i + 1));
    }
    return base64_decode(text);
}

} // namespace morvek::core
