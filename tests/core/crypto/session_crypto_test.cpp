/*
 * Checks session_crypto from the outside. A P-256 peer built with OpenSSL alone agrees a session
 * key with it and exchanges AES-256-CBC texts, carried as Base64 of the IV followed by the
 * ciphertext, which must match byte for byte what session_crypto sends and accepts. The fixture
 * gives the peer's public key to set_server_key before the peer derives its own copy of the key
 * from public_key_base64, so every session test starts with both sides holding the same key. Table
 * tests cover the PKCS#7 padding rules on receipt, when is_ready holds, and the size and line
 * breaks of local texts. The local_key tests run encrypt_local and decrypt_local under
 * set_local_key with an install id.
 */
#include "core/src/crypto/builtin_text.h"
#include "core/src/crypto/session_crypto.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The other side of the session is built here with OpenSSL alone, so that a fault in our key
// agreement, cipher or Base64 cannot hide behind the same fault on the peer's side.
namespace {

using morvek::core::session_crypto;
using bytes = std::vector<std::uint8_t>;

// Deleter that lets unique_ptr release OpenSSL keys with EVP_PKEY_free.
struct pkey_free {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
using pkey_ptr = std::unique_ptr<EVP_PKEY, pkey_free>;

// Deleter that lets unique_ptr release cipher contexts with EVP_CIPHER_CTX_free.
struct cipher_ctx_free {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};

std::string plain_base64(const bytes& data)
{
    // EVP_EncodeBlock writes 4 characters for each started group of 3 bytes and then a NUL, hence
    // the extra byte: for 3 bytes there are 5 bytes of room and n = 4.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                  static_cast<int>(data.size()));
    // Drops the NUL, leaving exactly the Base64 text.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Strict reading of our line format: the lines are checked by the caller, so here the breaks go.
bytes plain_unbase64(std::string text)
{
    std::erase(text, '\n');
    // An empty text decodes to no bytes without calling OpenSSL.
    if (text.empty()) return {};
    // EVP_DecodeBlock writes 3 bytes for each 4 characters, padding included.
    bytes out(text.size() / 4 * 3, 0);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    EXPECT_GE(n, 0) << "not Base64: " << text;
    if (n < 0) return {};
    // EVP_DecodeBlock counts each '=' as a zero byte, so the '=' among the last two characters are
    // taken off: "YQ==" gives n = 3 and leaves 1 byte.
    const auto pad = static_cast<std::size_t>(std::count(text.end() - 2, text.end(), '='));
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// Lengths of the lines of text without their breaks: "ab\ncd\n" gives {2, 2}, and an empty text
// has no lines.
std::vector<std::size_t> line_lengths(const std::string& text)
{
    std::vector<std::size_t> lengths;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lengths.push_back(i - start);
            start = i + 1;
        }
    }
    // A last line without its break is not counted, and this expectation fails.
    EXPECT_EQ(start, text.size()) << "the text does not end with a line break";
    return lengths;
}

// A fresh key pair on the named curve; the pointer is null if OpenSSL cannot make one.
pkey_ptr make_key(const char* curve)
{
    return pkey_ptr(EVP_EC_gen(curve));
}

bytes public_der(EVP_PKEY* key)
{
    // The first call, without a buffer, only reports the size; the second writes the DER
    // SubjectPublicKeyInfo and moves the cursor past it.
    bytes der(static_cast<std::size_t>(i2d_PUBKEY(key, nullptr)), 0);
    unsigned char* cursor = der.data();
    i2d_PUBKEY(key, &cursor);
    return der;
}

// The session key as the peer sees it: ECDH between its own private key and the other side's DER
// public key, then SHA-256 of the shared secret, which gives the 32 bytes of an AES-256 key.
bytes session_key_with(EVP_PKEY* own, const bytes& peer_der)
{
    const unsigned char* cursor = peer_der.data();
    const pkey_ptr peer(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(peer_der.size())));
    EXPECT_TRUE(peer);
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new(own, nullptr),
                                                                EVP_PKEY_CTX_free);
    std::size_t length = 0;
    EXPECT_EQ(EVP_PKEY_derive_init(ctx.get()), 1);
    EXPECT_EQ(EVP_PKEY_derive_set_peer(ctx.get(), peer.get()), 1);
    // Called first without a buffer to learn the secret's length.
    EXPECT_EQ(EVP_PKEY_derive(ctx.get(), nullptr, &length), 1);
    bytes secret(length, 0);
    EXPECT_EQ(EVP_PKEY_derive(ctx.get(), secret.data(), &length), 1);
    bytes key(SHA256_DIGEST_LENGTH, 0);
    SHA256(secret.data(), length, key.data());
    return key;
}

// One AES-256-CBC pass in either direction. With padding off, the input must be whole 16-byte
// blocks; with it on, decryption checks the PKCS#7 padding and strips it.
bytes aes_cbc(bool encrypting, const bytes& key, const bytes& iv, const bytes& in, bool padding)
{
    std::unique_ptr<EVP_CIPHER_CTX, cipher_ctx_free> ctx(EVP_CIPHER_CTX_new());
    EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                                encrypting ? 1 : 0),
              1);
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
    // Room for the input plus the whole block that padding may add.
    bytes out(in.size() + 32, 0);
    int n = 0;
    int tail = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail), 1);
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

bytes to_bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Our session against a peer key made here: both sides derive the same session key.
class session_with_peer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The peer's key goes to our session first; the peer then derives from our public key,
        // which plain_unbase64 reads even when it is split over lines.
        peer = make_key("P-256");
        ASSERT_TRUE(peer);
        ASSERT_TRUE(crypto.set_server_key(plain_base64(public_der(peer.get()))));
        key = session_key_with(peer.get(), plain_unbase64(crypto.public_key_base64()));
    }

    // What the peer sends: IV and ciphertext in Base64 without line breaks.
    std::string peer_encrypt(const bytes& plain, bool padding = true) const
    {
        // A fixed IV is enough for the peer, since these tests compare plaintexts and never two of
        // the peer's texts.
        const bytes iv(16, 0x5c);
        auto out = iv;
        const auto body = aes_cbc(true, key, iv, plain, padding);
        out.insert(out.end(), body.begin(), body.end());
        return plain_base64(out);
    }

    std::string peer_decrypt(const std::string& text) const
    {
        const auto data = plain_unbase64(text);
        // Below 32 bytes there is no IV followed by a whole block to decrypt.
        if (data.size() < 32) return "<too short>";
        // The first 16 bytes are the IV; the rest is the ciphertext.
        const bytes iv(data.begin(), data.begin() + 16);
        const auto plain = aes_cbc(false, key, iv, bytes(data.begin() + 16, data.end()), true);
        return {plain.begin(), plain.end()};
    }

    // The fixture's session, the peer's key pair and the session key both sides should share.
    session_crypto crypto;
    pkey_ptr peer;
    bytes key;
};

TEST_F(session_with_peer, the_peer_reads_what_we_encrypt)
{
    // One byte, multi-byte UTF-8, and a text of several blocks (100 bytes pad to 112).
    for (const std::string& text :
         std::vector<std::string>{"a", "password with ünïcödé", std::string(100, 'x')}) {
        const auto cipher = crypto.encrypt_session(text);
        EXPECT_EQ(peer_decrypt(cipher), text);
    }
}

TEST_F(session_with_peer, we_read_what_the_peer_encrypts)
{
    EXPECT_EQ(crypto.decrypt_session(peer_encrypt(to_bytes("token-1234"))), "token-1234");
    // 32 bytes end on a block boundary, so a whole block of padding follows them.
    EXPECT_EQ(crypto.decrypt_session(peer_encrypt(to_bytes(std::string(32, 'k')))),
              std::string(32, 'k'));
}

TEST_F(session_with_peer, every_encryption_draws_a_new_iv)
{
    // Equal plaintexts under one key differ only if each call draws its IV afresh.
    EXPECT_NE(crypto.encrypt_session("same"), crypto.encrypt_session("same"));
}

TEST_F(session_with_peer, a_rejected_server_key_forgets_the_session_key)
{
    // A 40-character id plus the fixture's key makes the session ready before any key is rejected.
    crypto.set_session_id(std::string(40, 's'));
    ASSERT_TRUE(crypto.is_ready());
    const auto good = peer_encrypt(to_bytes("x"));

    const auto other_curve = make_key("P-384");
    // Empty, not Base64, Base64 of 91 bytes of 0x04 (the decoded size of a public key in the
    // line_format table), and a key on P-384 rather than P-256.
    const std::vector<std::string> rejected{
        "", "not base64 at all", plain_base64(bytes(91, 0x04)),
        plain_base64(public_der(other_curve.get()))};
    for (const auto& server_key : rejected) {
        SCOPED_TRACE(server_key);
        // Each round first restores a good key, so every rejection has a live session key to drop.
        ASSERT_TRUE(crypto.set_server_key(plain_base64(public_der(peer.get()))));
        EXPECT_FALSE(crypto.set_server_key(server_key));
        EXPECT_FALSE(crypto.is_ready());
        EXPECT_EQ(crypto.encrypt_session("x"), "");
        // good was made under the forgotten key and must no longer decrypt.
        EXPECT_EQ(crypto.decrypt_session(good), "");
    }
}

TEST_F(session_with_peer, the_key_pair_stays_for_the_run)
{
    EXPECT_EQ(crypto.public_key_base64(), crypto.public_key_base64());
    session_crypto other;
    // The pair stays fixed for the object's life and differs between two objects.
    EXPECT_NE(other.public_key_base64(), crypto.public_key_base64());
}

// A row of the padding table: the peer's plaintext and what decrypt_session should return for it.
struct padding_row {
    const char* name;
    bytes plain; // encrypted by the peer without padding of its own
    std::string expected;
};

class received_padding : public session_with_peer,
                         public ::testing::WithParamInterface<padding_row> {};

TEST_P(received_padding, only_whole_pkcs7_padding_is_accepted)
{
    // With the peer's padding off, the tail of the last block is what our side takes for padding.
    EXPECT_EQ(crypto.decrypt_session(peer_encrypt(GetParam().plain, false)), GetParam().expected);
}

bytes block_ending(std::initializer_list<std::uint8_t> tail)
{
    // tail must hold at most 16 bytes; 'p' fills the front so the block ends in exactly tail.
    bytes block(16 - tail.size(), 'p');
    block.insert(block.end(), tail);
    return block;
}

// Tails of 1 to 16 bytes that all equal their length are stripped; zero, more than a block, or any
// differing byte gives "". whole_block also returns "", because nothing is left once 16 bytes of
// 16 are taken off.
INSTANTIATE_TEST_SUITE_P(
    table, received_padding,
    ::testing::Values(
        padding_row{"one_byte", block_ending({1}), std::string(15, 'p')},
        padding_row{"four_bytes", block_ending({4, 4, 4, 4}), std::string(12, 'p')},
        padding_row{"whole_block", bytes(16, 16), ""},
        padding_row{"last_byte_zero", block_ending({0}), ""},
        padding_row{"last_byte_seventeen", block_ending({17}), ""},
        padding_row{"padding_bytes_differ", block_ending({9, 4, 4, 4}), ""},
        padding_row{"first_padding_byte_differs", block_ending({3, 4, 4, 4}), ""},
        padding_row{"padding_longer_than_text", [] {
                        // Two blocks whose last 16 bytes claim 32 bytes of padding, more than one
                        // block.
                        auto b = bytes(16, 'p');
                        b.insert(b.end(), 16, 32);
                        return b;
                    }(), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(session_with_peer, texts_without_a_whole_block_after_the_iv_give_nothing)
{
    const bytes iv(16, 1);
    auto with_partial_block = iv;
    with_partial_block.resize(16 + 20, 7);
    // Empty, the IV alone, 10 bytes, the IV with 20 bytes (one block and 4 over), and a line that
    // is not Base64.
    for (const auto& text : {std::string(), plain_base64(iv), plain_base64(bytes(10, 3)),
                             plain_base64(with_partial_block), std::string("!!!!\n")}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(crypto.decrypt_session(text), "");
    }
}

TEST_F(session_with_peer, invalid_utf8_is_replaced)
{
    // 0xff is never valid UTF-8 and becomes U+FFFD, EF BF BD; the literal is split so the hex
    // escape does not swallow the b.
    EXPECT_EQ(crypto.decrypt_session(peer_encrypt(bytes{'a', 0xff, 'b'})), "a\xef\xbf\xbd" "b");
}

TEST(session_crypto, without_a_session_key_nothing_is_encrypted_or_decrypted)
{
    session_crypto crypto;
    // An id of the right length is not enough without a server key.
    crypto.set_session_id(std::string(40, 'i'));
    EXPECT_FALSE(crypto.is_ready());
    EXPECT_EQ(crypto.encrypt_session("abc"), "");
    // 48 bytes would be an IV and two blocks, yet nothing is decrypted without a key.
    EXPECT_EQ(crypto.decrypt_session(plain_base64(bytes(48, 9))), "");
}

struct ready_row {
    const char* name;
    std::size_t id_length;
    bool with_key;
    bool ready;
};

class session_ready : public ::testing::TestWithParam<ready_row> {};

TEST_P(session_ready, needs_a_forty_character_id_and_the_key)
{
    session_crypto crypto;
    const auto peer = make_key("P-256");
    if (GetParam().with_key) {
        ASSERT_TRUE(crypto.set_server_key(plain_base64(public_der(peer.get()))));
    }
    crypto.set_session_id(std::string(GetParam().id_length, 'a'));
    EXPECT_EQ(crypto.is_ready(), GetParam().ready);
    // session_id keeps an id of any length; only readiness needs exactly 40 characters.
    EXPECT_EQ(crypto.session_id().size(), GetParam().id_length);
}

// 39 or 41 characters, no id, and no key all fall short of ready.
INSTANTIATE_TEST_SUITE_P(table, session_ready,
                         ::testing::Values(ready_row{"id_39", 39, true, false},
                                           ready_row{"id_40", 40, true, true},
                                           ready_row{"id_41", 41, true, false},
                                           ready_row{"no_id", 0, true, false},
                                           ready_row{"no_key", 40, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sizes of the line format: IV plus padded text, and the run's public key.
struct length_row {
    const char* name;
    // make builds the text from a session whose local key is set; decoded is its size after
    // Base64, and lines holds the length of each line.
    std::function<std::string(session_crypto&)> make;
    std::size_t decoded;
    std::vector<std::size_t> lines;
};

class line_format : public ::testing::TestWithParam<length_row> {};

TEST_P(line_format, has_the_expected_size_and_lines)
{
    session_crypto crypto;
    // encrypt_local gives "" without a local key, so a random one is set first.
    crypto.set_local_key(QUuid::createUuid());
    const auto text = GetParam().make(crypto);
    EXPECT_EQ(line_lengths(text), GetParam().lines) << text;
    EXPECT_EQ(plain_unbase64(text).size(), GetParam().decoded);
}

std::function<std::string(session_crypto&)> encrypting(std::size_t length)
{
    return [length](session_crypto& c) { return c.encrypt_local(std::string(length, 'q')); };
}

// The decoded size is the 16-byte IV plus the text padded to the next whole block: 3 or 15 bytes
// give 16 + 16 = 32, 16 or 17 give 48, and 38 give 64. Lines hold at most 72 characters, so 64
// bytes (88 characters) split 72 and 16, and the 91-byte key (124 characters) splits 72 and 52.
// Empty input gives no text at all.
INSTANTIATE_TEST_SUITE_P(
    table, line_format,
    ::testing::Values(length_row{"empty", encrypting(0), 0, {}},
                      length_row{"three_bytes", encrypting(3), 32, {44}},
                      length_row{"fifteen_bytes", encrypting(15), 32, {44}},
                      length_row{"sixteen_bytes", encrypting(16), 48, {64}},
                      length_row{"seventeen_bytes", encrypting(17), 48, {64}},
                      length_row{"thirty_eight_bytes_break_the_line", encrypting(38), 64, {72, 16}},
                      length_row{"public_key",
                                 [](session_crypto& c) { return c.public_key_base64(); }, 91,
                                 {72, 52}}),
    [](const auto& info) { return std::string(info.param.name); });

// A login stored by a build with the default key half must stay readable: this text was made
// outside the program with that key and this install id.
constexpr const char* stored_install_id = "{6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b}";
// One line with its break: 64 characters, so 48 bytes, an IV and two blocks.
constexpr const char* stored_cipher =
    "MDEyMzQ1Njc4OTo7PD0+PzwK6eH+3E1FATCm+cajT1j++WBcHvReE06pc0RlH752\n";

TEST(local_key, reads_a_login_stored_with_the_default_key)
{
    // The stored text decodes only under the default key half.
    if (!morvek::core::builtin::local_key_half_is_default())
        GTEST_SKIP() << "this build sets its own key half";
    session_crypto crypto;
    crypto.set_local_key(QUuid::fromString(QLatin1StringView(stored_install_id)));
    EXPECT_EQ(crypto.decrypt_local(stored_cipher), "stored Passw0rd \xc3\xbc");
}

TEST(local_key, a_login_stored_under_another_install_id_gives_nothing)
{
    // Under this id the last decrypted byte is 16 but the others are not, which a check of the
    // last byte alone would take for padding and hand on 16 bytes of garbage.
    session_crypto crypto;
    crypto.set_local_key(QUuid::fromString(QLatin1StringView("{6f1c2a9e-3b4d-4e5f-8a7b-000000000003}")));
    EXPECT_EQ(crypto.decrypt_local(stored_cipher), "");
    // An id one hex digit away from the stored one also gives nothing.
    crypto.set_local_key(QUuid::fromString(QLatin1StringView("{6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4c}")));
    EXPECT_EQ(crypto.decrypt_local(stored_cipher), "");
}

TEST(local_key, round_trips_and_depends_on_the_install_id)
{
    const auto id = QUuid::createUuid();
    session_crypto writer;
    writer.set_local_key(id);
    const auto cipher = writer.encrypt_local("hunter2");

    session_crypto reader;
    EXPECT_EQ(reader.decrypt_local(cipher), "") << "no local key yet";
    EXPECT_EQ(reader.encrypt_local("hunter2"), "");
    reader.set_local_key(id);
    EXPECT_EQ(reader.decrypt_local(cipher), "hunter2");
    // Empty plaintext gives an empty text rather than an IV and a padding block, and an empty text
    // decrypts to "".
    EXPECT_EQ(reader.encrypt_local(""), "");
    EXPECT_EQ(reader.decrypt_local(""), "");
}

} // namespace
