/*
 * Gives a session an elliptic-curve key pair on the P-256 curve through OpenSSL, and encrypts
 * texts with AES in CBC mode through Crypto++. The public key goes out as Base64 of its DER form;
 * the server's key, given back alike, meets the own key in ECDH, and the result is hashed with
 * SHA-256 into the session key. The local key joins the install id's 16 bytes with the built-in
 * second half. reset runs in the constructor; set_server_key and set_session_id must both succeed
 * before is_ready holds.
 */
#include "core/src/crypto/session_crypto.h"

#include "core/src/crypto/base64.h"
#include "core/src/crypto/builtin_text.h"
#include "utils/src/error.h"

#include <QString>

#include <crypto++/aes.h>
#include <crypto++/modes.h>
#include <crypto++/osrng.h>
#include <crypto++/secblock.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>
#include <exception>
#include <span>

namespace morvek::core {

namespace {

// The IV and the AES block are both 16 bytes; the session key is a SHA-256 digest, 32 bytes, so
// AES-256.
constexpr std::size_t iv_size = 16;
constexpr std::size_t block_size = 16;
constexpr std::size_t session_key_size = 32;
// is_ready demands a session id of exactly this many characters.
constexpr std::size_t session_id_size = 40;

struct pkey_free {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct pkey_ctx_free {
    void operator()(EVP_PKEY_CTX* ctx) const noexcept { EVP_PKEY_CTX_free(ctx); }
};
using pkey_ptr = std::unique_ptr<EVP_PKEY, pkey_free>;
using pkey_ctx_ptr = std::unique_ptr<EVP_PKEY_CTX, pkey_ctx_free>;

// OpenSSL says -2 for an operation the key type does not support.
std::unexpected<std::error_code> openssl_failure(int status)
{
    // Any other failing status, 0 or a negative other than -2, becomes win32_object_failed.
    return utils::fail(status == -2 ? utils::error::invalid_argument
                                    : utils::error::win32_object_failed);
}

utils::result<pkey_ptr> generate_key_pair()
{
    // Two steps: a parameter object for the curve prime256v1 is made first, and the key is
    // generated from it.
    pkey_ctx_ptr param_ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr));
    if (!param_ctx) return utils::fail(utils::error::win32_object_failed);
    if (const int rc = EVP_PKEY_paramgen_init(param_ctx.get()); rc != 1) return openssl_failure(rc);
    if (const int rc = EVP_PKEY_CTX_set_ec_paramgen_curve_nid(param_ctx.get(), NID_X9_62_prime256v1);
        rc != 1)
        return openssl_failure(rc);
    EVP_PKEY* raw_params = nullptr;
    if (const int rc = EVP_PKEY_paramgen(param_ctx.get(), &raw_params); rc != 1) {
        // Whatever paramgen may have set before failing is freed here, as nothing owns it yet.
        EVP_PKEY_free(raw_params);
        return openssl_failure(rc);
    }
    const pkey_ptr params(raw_params);

    pkey_ctx_ptr key_ctx(EVP_PKEY_CTX_new(params.get(), nullptr));
    if (!key_ctx) return utils::fail(utils::error::win32_object_failed);
    if (const int rc = EVP_PKEY_keygen_init(key_ctx.get()); rc != 1) return openssl_failure(rc);
    EVP_PKEY* raw_key = nullptr;
    if (const int rc = EVP_PKEY_keygen(key_ctx.get(), &raw_key); rc != 1) {
        EVP_PKEY_free(raw_key);
        return openssl_failure(rc);
    }
    return pkey_ptr(raw_key);
}

// The raw ECDH value, without a key-derivation function. The caller wipes it after use.
utils::result<std::vector<std::uint8_t>> derive_shared_secret(EVP_PKEY* own,
                                                              std::span<const std::uint8_t> peer_der)
{
    if (!own || peer_der.empty()) return utils::fail(utils::error::invalid_argument);
    // d2i_PUBKEY reads a DER SubjectPublicKeyInfo and moves cursor past it; bytes that are no such
    // key give invalid_argument.
    const unsigned char* cursor = peer_der.data();
    const pkey_ptr peer(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(peer_der.size())));
    if (!peer) return utils::fail(utils::error::invalid_argument);

    pkey_ctx_ptr ctx(EVP_PKEY_CTX_new(own, nullptr));
    if (!ctx) return utils::fail(utils::error::win32_object_failed);
    if (const int rc = EVP_PKEY_derive_init(ctx.get()); rc != 1) return openssl_failure(rc);
    if (const int rc = EVP_PKEY_derive_set_peer(ctx.get(), peer.get()); rc != 1)
        return openssl_failure(rc);
    // The first call, with no buffer, asks for the length; the second fills the buffer and may
    // report fewer bytes, hence the resize.
    std::size_t length = 0;
    if (const int rc = EVP_PKEY_derive(ctx.get(), nullptr, &length); rc != 1)
        return openssl_failure(rc);
    std::vector<std::uint8_t> secret(length, 0);
    if (const int rc = EVP_PKEY_derive(ctx.get(), secret.data(), &length); rc <= 0) {
        // Wiped before the error return, since part of the secret may already be written.
        OPENSSL_cleanse(secret.data(), secret.size());
        return openssl_failure(rc);
    }
    secret.resize(length);
    return secret;
}

// n bytes of value n, 1 to 16: a text that fills whole blocks gains a block of 16.
void pkcs7_pad(CryptoPP::SecByteBlock& data, std::size_t length)
{
    // Example: 20 bytes give n = 12 and 32 in all; 32 bytes give n = 16 and 48.
    const auto n = block_size - length % block_size;
    data.CleanGrow(length + n);
    std::fill(data.begin() + length, data.begin() + length + n, static_cast<CryptoPP::byte>(n));
}

std::string encrypt(const std::string& plain, const CryptoPP::SecByteBlock& key,
                    CryptoPP::RandomNumberGenerator& random)
{
    if (plain.empty() || key.empty()) return {};
    try {
        CryptoPP::SecByteBlock padded(reinterpret_cast<const CryptoPP::byte*>(plain.data()),
                                      plain.size());
        pkcs7_pad(padded, plain.size());

        // Layout: 16 random IV bytes, then the cipher text; the cipher's constructor takes the IV
        // before the body is written behind it.
        CryptoPP::SecByteBlock out(iv_size + padded.size());
        random.GenerateBlock(out.data(), iv_size);
        // A key of a size AES does not take throws, and the catch turns that into an empty text
        // like any other failure.
        CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cipher(key.data(), key.size(), out.data());
        cipher.ProcessData(out.data() + iv_size, padded.data(), padded.size());
        return base64_encode(std::span<const std::uint8_t>(out.data(), out.size()));
    } catch (const std::exception&) {
        return {};
    }
}

// Anything that is not a whole number of blocks after the IV, or whose padding is not n bytes of
// value n, gives an empty text: such a text was made under another key (for example a login
// stored under another install id), and its bytes must not pass for a password.
std::string decrypt(const std::string& cipher_text, const CryptoPP::SecByteBlock& key)
{
    if (cipher_text.empty() || key.empty()) return {};
    try {
        auto bytes = base64_decode_bytes(cipher_text);
        const CryptoPP::SecByteBlock data(bytes.data(), bytes.size());
        // The plain vector copy of the decoded bytes is wiped; the SecByteBlock copy wipes itself
        // when destroyed.
        OPENSSL_cleanse(bytes.data(), bytes.size());
        // Nothing beyond an IV means no body to decrypt.
        if (data.size() <= iv_size) return {};
        const auto body = data.size() - iv_size;
        if (body % block_size != 0) return {};

        CryptoPP::SecByteBlock plain(body);
        CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption cipher(key.data(), key.size(), data.data());
        cipher.ProcessData(plain.data(), data.data() + iv_size, body);

        // Example: a 32-byte body ending in twelve bytes of value 12 leaves 20 bytes of text.
        const std::size_t n = plain[body - 1];
        if (n < 1 || n > block_size || n > body) return {};
        for (std::size_t i = body - n; i < body; ++i) {
            if (plain[i] != n) return {};
        }
        // Going through QString turns bytes that are not valid UTF-8 into replacement characters.
        const auto text = QString::fromUtf8(reinterpret_cast<const char*>(plain.data()),
                                            static_cast<qsizetype>(body - n));
        return text.toStdString();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

struct session_crypto::impl {
    pkey_ptr own_key;
    // The last server key given, as DER bytes, kept even when no secret could be derived from it.
    std::unique_ptr<std::vector<std::uint8_t>> server_key;
    // Null until set_server_key succeeds, and again after it fails.
    std::unique_ptr<CryptoPP::SecByteBlock> session_key;
    // Null until set_local_key; encrypt_local and decrypt_local give empty texts before it.
    std::unique_ptr<CryptoPP::SecByteBlock> local_key;
    std::string session_id;
    std::unique_ptr<CryptoPP::AutoSeededRandomPool> random;
};

session_crypto::session_crypto() : impl_(std::make_unique<impl>())
{
    reset();
}

session_crypto::~session_crypto() = default;

void session_crypto::reset()
{
    impl_->random = std::make_unique<CryptoPP::AutoSeededRandomPool>();
    impl_->server_key.reset();
    impl_->session_id.clear();
    auto key = generate_key_pair();
    // On failure own_key is null: public_key_base64 then gives a single line end and
    // set_server_key fails.
    impl_->own_key = key ? std::move(*key) : pkey_ptr();
}

void session_crypto::set_local_key(const QUuid& install_id)
{
    // toRfc4122 gives the id's 16 bytes for the first half of the 32-byte key, so each install id
    // gives its own key.
    const auto id = install_id.toRfc4122();
    auto key = std::make_unique<CryptoPP::SecByteBlock>(32);
    std::copy(id.begin(), id.end(), key->begin());
    builtin::local_key_half(std::span<std::uint8_t, 16>(key->data() + 16, 16));
    impl_->local_key = std::move(key);
}

std::string session_crypto::public_key_base64() const
{
    EVP_PKEY* key = impl_->own_key.get();
    if (!key) return core::base64_encode({});
    // Called twice: first for the DER length, then to write while advancing cursor; a differing
    // second length gives an empty text.
    const int length = i2d_PUBKEY(key, nullptr);
    if (length <= 0) return {};
    std::vector<std::uint8_t> der(static_cast<std::size_t>(length), 0);
    unsigned char* cursor = der.data();
    if (i2d_PUBKEY(key, &cursor) != length) return {};
    return core::base64_encode(der);
}

bool session_crypto::set_server_key(const std::string& base64_der)
{
    impl_->server_key =
        std::make_unique<std::vector<std::uint8_t>>(core::base64_decode_bytes(base64_der));
    auto secret = derive_shared_secret(impl_->own_key.get(), *impl_->server_key);
    if (!secret) {
        // A failed key also drops the earlier session key, so nothing goes on under a key from
        // before.
        impl_->session_key.reset();
        return false;
    }
    auto key = std::make_unique<CryptoPP::SecByteBlock>(SHA256_DIGEST_LENGTH);
    // The raw ECDH value is hashed rather than used as the key, and wiped right after.
    SHA256(secret->data(), secret->size(), key->data());
    OPENSSL_cleanse(secret->data(), secret->size());
    impl_->session_key = std::move(key);
    return true;
}

std::string session_crypto::session_id() const
{
    return impl_->session_id;
}

void session_crypto::set_session_id(std::string id)
{
    impl_->session_id = std::move(id);
}

bool session_crypto::is_ready() const
{
    // Needs a 40-character session id and a 32-byte session key; set_session_id checks neither.
    return impl_->session_id.size() == session_id_size && impl_->session_key &&
           impl_->session_key->size() == session_key_size;
}

std::string session_crypto::encrypt_session(const std::string& plain) const
{
    // An empty result stands both for no session key and for a failed encryption.
    if (!impl_->session_key) return {};
    return encrypt(plain, *impl_->session_key, *impl_->random);
}

std::string session_crypto::decrypt_session(const std::string& cipher) const
{
    if (!impl_->session_key) return {};
    return decrypt(cipher, *impl_->session_key);
}

std::string session_crypto::encrypt_local(const std::string& plain) const
{
    if (!impl_->local_key) return {};
    return encrypt(plain, *impl_->local_key, *impl_->random);
}

std::string session_crypto::decrypt_local(const std::string& cipher) const
{
    if (!impl_->local_key) return {};
    return decrypt(cipher, *impl_->local_key);
}

std::string session_crypto::base64_decode(const std::string& text)
{
    return core::base64_decode(text);
}

std::vector<std::uint8_t> session_crypto::base64_decode_bytes(const std::string& text)
{
    return core::base64_decode_bytes(text);
}

std::string session_crypto::base64_encode(const std::vector<std::uint8_t>& bytes)
{
    return core::base64_encode(bytes);
}

} // namespace morvek::core
