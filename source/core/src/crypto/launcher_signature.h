#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace morvek::core {

// Size of a raw Ed25519 signature and public key.
inline constexpr std::size_t launcher_signature_size = 64;
inline constexpr std::size_t launcher_public_key_size = 32;

// The public key (hex of the raw 32 bytes) that launcher executables must be signed with. It is
// fixed when the program is built; the default build trusts the local demo service's key.
std::string trusted_launcher_key_hex();

// True when signature is a valid Ed25519 signature of data under the key given as hex. An empty
// or malformed key, a signature of the wrong size and empty data are never valid.
bool verify_launcher_signature(std::span<const std::uint8_t> data,
                               std::span<const std::uint8_t> signature,
                               std::string_view public_key_hex);

} // namespace morvek::core
