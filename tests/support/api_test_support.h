#pragma once

// What the web API client's tests share: a server key pair made with OpenSSL alone, a client
// whose session knows that key, test names from table rows, and a look at whether the client
// still waits for a reply.

#include "app/src/api/api.h"
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/crypto/session_crypto.h"
#include "support/temp_context.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cctype>
#include <memory>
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

// A web API client over a temporary context, its session agreed with a fresh server key.
template <typename base_t = ::testing::Test>
class api_session_suite : public base_t {
protected:
    void SetUp() override
    {
        ASSERT_NE(setup.context(), nullptr);
        client = std::make_unique<app::api>(setup.context());
        server_key = make_server_key();
        ASSERT_FALSE(server_key.empty());
        ASSERT_TRUE(crypto().set_server_key(server_key));
    }

public:
    core::session_crypto& crypto() { return *setup.context()->configuration()->crypto(); }

protected:
    temp_context setup;
    std::unique_ptr<app::api> client;
    std::string server_key;
};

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
// timed out nor dropped; and its time limit run out at a moment of the test's choosing.
struct api_access {
    static bool pending(const app::api& client) { return client.pending_; }

    // A test that lets a request time out gives it a limit no loaded machine reaches first
    // (held_past_the_bound), waits until the service's journal shows the request, and then
    // ends the limit here: the row never judges a request that was never sent, and the client
    // goes down its own time-out path.
    static void run_out_of_time(app::api& client)
    {
        if (client.timer_->isActive()) client.timer_->start(0);
    }
};

} // namespace morvek::test
