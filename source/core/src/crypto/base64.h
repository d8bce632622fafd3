#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvek::core {

// Base64 of RFC 4648 with padding, cut into lines of 72 characters; every line, the last one
// included, ends with "\n", so no bytes at all give a single "\n".
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Lenient: characters outside the alphabet (line breaks, blanks, "=") are skipped, and whatever
// complete groups remain are decoded.
std::vector<std::uint8_t> base64_decode_bytes(std::string_view text);
std::string base64_decode(std::string_view text);
// The first bytes that a text encodes, decoded alike: at least the given count when it encodes
// that many, and not much more however long the text is.
std::string base64_decode_start(std::string_view text, std::size_t bytes);

} // namespace morvek::core
