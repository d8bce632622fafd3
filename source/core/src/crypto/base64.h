#pragma once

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

} // namespace morvek::core
