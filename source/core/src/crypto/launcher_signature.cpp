#include "core/src/crypto/launcher_signature.h"

#include <openssl/evp.h>

#include <memory>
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

bool decode_key(std::string_view hex, std::vector<unsigned char>& out)
{
    if (hex.size() != launcher_public_key_size * 2) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_value(hex[i]);
        const int low = hex_value(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return true;
}

struct pkey_deleter {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct md_ctx_deleter {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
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

std::vector<std::uint8_t> launcher_signed_message(std::string_view served_name,
                                                  std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> message;
    message.reserve(served_name.size() + 1 + data.size());
    message.insert(message.end(), served_name.begin(), served_name.end());
    message.push_back(0);
    message.insert(message.end(), data.begin(), data.end());
    return message;
}

bool verify_launcher_signature(std::string_view served_name, std::span<const std::uint8_t> data,
                               std::span<const std::uint8_t> signature,
                               std::string_view public_key_hex)
{
    if (served_name.empty() || data.empty() || signature.size() != launcher_signature_size) return false;
    std::vector<unsigned char> raw_key;
    if (!decode_key(public_key_hex, raw_key)) return false;

    std::unique_ptr<EVP_PKEY, pkey_deleter> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw_key.data(), raw_key.size()));
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, md_ctx_deleter> ctx(EVP_MD_CTX_new());
    if (!ctx) return false;
    // Ed25519 hashes internally: no digest is named, and the message goes in one piece.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    const auto message = launcher_signed_message(served_name, data);
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size())
           == 1;
}

} // namespace morvek::core
