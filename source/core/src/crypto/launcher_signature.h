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

// True when the build trusts the demo service's key, whose private half is public: anyone can
// then sign an update.
bool trusted_launcher_key_is_demo();

// What is signed for a launcher file: the ASCII name it is served under
// ("quilmar-launcher-5.0.11.dat"), one zero byte, then its bytes. The name binds the signature
// to one version, so an older signed file cannot be served as a newer one.
//
// True when signature is a valid Ed25519 signature, under the key given as hex, of data served
// under that name. An empty or malformed key, a signature of the wrong size or with a scalar that
// is not reduced, empty data, and a name that is empty or holds a zero byte, a slash or a
// backslash are never valid.
bool verify_launcher_signature(std::string_view served_name, std::span<const std::uint8_t> data,
                               std::span<const std::uint8_t> signature,
                               std::string_view public_key_hex);

} // namespace morvek::core
