/*
 * Stores fixed texts masked byte by byte while compiling and unmasks them into a fresh string on
 * each call. Each text has its own seed; mask_at mixes it with the byte's position, so masking and
 * unmasking are the same XOR. The local key half comes from a build macro and is unmasked straight
 * into the caller's buffer.
 */
#include "core/src/crypto/builtin_text.h"

#include <array>
#include <cstddef>

#ifndef MORVEK_LOCAL_KEY_HALF
#error "MORVEK_LOCAL_KEY_HALF must be set by the build (see source/core/CMakeLists.txt)"
#endif

namespace morvek::core::builtin {

namespace {

constexpr std::uint8_t mask_at(std::uint8_t seed, std::size_t i) noexcept
{
    return static_cast<std::uint8_t>((seed * 29u + i * 113u + (i >> 3) * 7u) ^ 0xa5u);
}

// A text scrambled while compiling: only the masked bytes reach the program's data.
template <std::size_t N>
struct scrambled {
    std::array<std::uint8_t, N> bytes{};
    std::uint8_t seed = 0;

    // consteval makes the masking happen while compiling, so the constant holds only masked bytes;
    // the literal's closing zero is not stored.
    consteval scrambled(const char (&text)[N + 1], std::uint8_t mask_seed) : seed(mask_seed)
    {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) ^ mask_at(seed, i));
    }
};

// Deduces N as the literal's length without its closing zero.
template <std::size_t M>
scrambled(const char (&)[M], std::uint8_t) -> scrambled<M - 1>;

// Read through a volatile so that the compiler cannot fold the plain text back into the data.
template <std::size_t N>
void unscramble(const scrambled<N>& data, std::uint8_t* out) noexcept
{
    const volatile std::uint8_t seed = data.seed;
    for (std::size_t i = 0; i < N; ++i)
        out[i] = static_cast<std::uint8_t>(data.bytes[i] ^ mask_at(seed, i));
}

template <std::size_t N>
std::string assemble(const scrambled<N>& data)
{
    // Sized to N exactly, since the masked data carries no closing zero.
    std::string text(N, '\0');
    unscramble(data, reinterpret_cast<std::uint8_t*>(text.data()));
    return text;
}

constexpr scrambled api_host_data{"play.quilmar-online.test", 0x17};
constexpr scrambled patch_host_data{"patch.quilmar-online.test", 0x2c};
constexpr scrambled login_host_data{"account.quilmar-online.test", 0x41};
constexpr scrambled control_panel_host_data{"cp.quilmar-online.test", 0x5e};
constexpr scrambled organization_domain_data{"quilmar-online.test", 0x63};
constexpr scrambled client_executable_data{"Qgame.exe", 0x78};
constexpr scrambled client_first_argument_data{"-qlnch", 0x8b};
constexpr scrambled client_server_argument_name_data{"-realmid", 0x9d};
constexpr scrambled profile_argument_data{"quilmar_main", 0xa2};
constexpr scrambled local_key_half_data{MORVEK_LOCAL_KEY_HALF, 0xc9};

// These lengths match the character counts promised in the header; a changed text that breaks one
// stops the build.
static_assert(api_host_data.bytes.size() == 24);
static_assert(client_executable_data.bytes.size() == 9);
static_assert(client_first_argument_data.bytes.size() == 6);
static_assert(client_server_argument_name_data.bytes.size() == 8);
static_assert(profile_argument_data.bytes.size() == 12);
// A build macro of any other length fails here rather than leave part of the 16-byte buffer
// unwritten.
static_assert(local_key_half_data.bytes.size() == 16, "the local key half has 16 characters");

} // namespace

std::string api_host() { return assemble(api_host_data); }
std::string patch_host() { return assemble(patch_host_data); }
std::string login_host() { return assemble(login_host_data); }
std::string control_panel_host() { return assemble(control_panel_host_data); }
std::string organization_domain() { return assemble(organization_domain_data); }
std::string client_executable() { return assemble(client_executable_data); }
std::string client_first_argument() { return assemble(client_first_argument_data); }
std::string client_server_argument_name() { return assemble(client_server_argument_name_data); }
std::string profile_argument() { return assemble(profile_argument_data); }

// Unmasks straight into out, with no std::string in between, so the caller's buffer is the only
// place the bytes are put.
void local_key_half(std::span<std::uint8_t, 16> out) noexcept
{
    unscramble(local_key_half_data, out.data());
}

bool local_key_half_is_default() noexcept
{
    // Reads a second build macro; only a nonzero value counts as the default half.
    return MORVEK_LOCAL_KEY_HALF_IS_DEFAULT != 0;
}

} // namespace morvek::core::builtin
