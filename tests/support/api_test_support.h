#pragma once

// What the web API client's tests share: a server key pair made with OpenSSL alone, test names
// from table rows, and a look at whether the client still waits for a reply.

#include "app/src/api/api.h"
#include "core/src/crypto/session_crypto.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace morvek::test {

// The public half of a fresh P-256 key pair as the server sends it: DER SubjectPublicKeyInfo in
// the Base64 line format. Empty when OpenSSL fails.
inline std::string make_server_key()
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (key == nullptr) return {};
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    std::string text;
    if (length > 0) {
        text = core::session_crypto::base64_encode(std::vector<std::uint8_t>(der, der + length));
    }
    OPENSSL_free(der);
    EVP_PKEY_free(key);
    return text;
}

// A table row's name as a test name: letters and digits, the rest turned into "_".
inline std::string test_name(std::string_view text)
{
    std::string name;
    for (const char c : text) {
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    }
    return name;
}

// What the program never asks of its client: whether a request is still out, neither answered,
// timed out nor dropped.
struct api_access {
    static bool pending(const app::api& client) { return client.pending_; }
};

} // namespace morvek::test
