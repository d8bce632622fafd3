/*
 * Tests verify_launcher_signature, which takes a served file name, the file's bytes, a signature
 * and a hex public key, and accepts only an Ed25519 signature over the name, a zero byte and the
 * bytes. A signer built on OpenSSL makes fresh keys and signatures for most tests. A fixed vector
 * and the same signature with its scalar enlarged check the verifier against outside data. Tables
 * vary the signature, key, data and signed name, and then the served name alone. Further tests
 * bound memory for a 64 MiB file, show the zero byte's role, and match the built-in trusted key
 * against the demo key file.
 */
#include "core/src/crypto/launcher_signature.h"
#include "support/memory_watch.h"

#include <openssl/evp.h>

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using morvek::core::verify_launcher_signature;

namespace {

// Reads two hex digits for each byte through std::stoi with base 16; a lone last digit is ignored,
// and a non-hex pair makes stoi throw.
std::vector<std::uint8_t> from_hex(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Lowercase, high nibble first: 0x3a gives "3a".
std::string to_hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A signer made with OpenSSL directly, independent of the code under test.
struct signer {
    signer()
    {
        // Each signer draws a fresh Ed25519 key pair, so trusted and stranger never share a key.
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~signer() { EVP_PKEY_free(key); }

    std::string public_hex() const
    {
        std::vector<std::uint8_t> raw(32);
        std::size_t size = raw.size();
        // The raw 32-byte public key, written out as the 64 hex digits verify_launcher_signature
        // takes.
        EVP_PKEY_get_raw_public_key(key, raw.data(), &size);
        return to_hex(raw);
    }

    std::vector<std::uint8_t> sign(const std::vector<std::uint8_t>& data) const
    {
        std::vector<std::uint8_t> signature(64);
        std::size_t size = signature.size();
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 signs in one pass with no separate digest, so the digest argument is null and
        // EVP_DigestSign gets the whole message.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, signature.data(), &size, data.data(), data.size());
        EVP_MD_CTX_free(ctx);
        return signature;
    }

    // Owned by the signer and freed in its destructor.
    EVP_PKEY* key = nullptr;
};

} // namespace

// The file name the messages in these tests are signed under, unless a row gives another.
constexpr const char* served_name = "quilmar-launcher-5.0.11.dat";

// The signed message built by hand: the name, one zero byte, the file's bytes.
std::vector<std::uint8_t> message_of(const std::string& name, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> message(name.begin(), name.end());
    message.push_back(0);
    message.insert(message.end(), data.begin(), data.end());
    return message;
}

// The key of test 1 of RFC 8032, section 7.1, signing the one-byte file 0x72 served as
// "quilmar-launcher-5.0.11.dat"; the signature was made by another Ed25519 implementation.
const std::string known_public_key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
const std::vector<std::uint8_t> known_signature = from_hex(
    "38c7acaa603c8ff3158f54fd5a575564d617d65de716a174d6a5bf277308b9a3"
    "52d675868aad7c6424b7b744ee16f5ac20054e1d3b4ee83e34f11a694602bb02");
const std::vector<std::uint8_t> known_file{0x72};

TEST(launcher_signature, known_answer_vector)
{
    const auto& public_key = known_public_key;
    const auto& signature = known_signature;
    const auto& file = known_file;
    EXPECT_TRUE(verify_launcher_signature(served_name, file, signature, public_key));
    // A different file byte and a different name each make the same signature fail.
    EXPECT_FALSE(verify_launcher_signature(served_name, std::vector<std::uint8_t>{0x73}, signature, public_key));
    EXPECT_FALSE(verify_launcher_signature("quilmar-launcher-5.0.9.dat", file, signature, public_key));
}

// Adds the group order L of RFC 8032 to the scalar S (the second half, little-endian): the same
// signature to a verifier that reduces S, but not a canonical one.
std::vector<std::uint8_t> with_group_order_added(std::vector<std::uint8_t> signature)
{
    static const auto order = from_hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    // Adds with a carry, low byte first, into bytes 32 to 63, where the scalar stands.
    unsigned carry = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const unsigned sum = signature[32 + i] + order[i] + carry;
        signature[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    return signature;
}

TEST(launcher_signature, known_answer_with_a_scalar_that_is_not_reduced)
{
    // The verifier must refuse this form, so a signature has only one byte form that passes.
    EXPECT_FALSE(verify_launcher_signature(served_name, known_file, with_group_order_added(known_signature),
                                           known_public_key));
}

struct signature_row {
    const char* name;
    // Flips the top bit of the middle data byte after signing.
    bool flip_data;
    // Flips the low bit of signature byte 10.
    bool flip_signature;
    // The stranger signs in place of the trusted key.
    bool other_key;
    int signature_size; // -1: as signed
    const char* key_override; // nullptr: the signer's
    // The data is emptied before the message is built and signed.
    bool empty_data;
    const char* signed_for; // the name in the signed message; nullptr: the bytes alone were signed
    // The result verify_launcher_signature must give.
    bool valid;
};

// Failures name the row instead of dumping its bytes.
void PrintTo(const signature_row& row, std::ostream* out)
{
    *out << row.name;
}

class launcher_signature_rows : public ::testing::TestWithParam<signature_row> {};

TEST_P(launcher_signature_rows, verifies_only_the_signed_bytes_and_name_under_the_trusted_key)
{
    const signature_row& row = GetParam();
    signer trusted;
    signer stranger;
    // 100000 bytes of the pattern i * 31 + 7.
    std::vector<std::uint8_t> data(100'000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    if (row.empty_data) data.clear();

    // Name, zero byte and data when signed_for is set, else the data alone; the check below always
    // passes served_name.
    const auto message = row.signed_for ? message_of(row.signed_for, data) : data;
    auto signature = (row.other_key ? stranger : trusted).sign(message);
    if (row.flip_signature) signature[10] ^= 0x01;
    // 63 drops the last byte, 0 drops them all, and 65 adds a zero byte.
    if (row.signature_size >= 0) signature.resize(static_cast<std::size_t>(row.signature_size));
    // Changed after the message was built, so the signature still covers the old bytes.
    if (row.flip_data) data[data.size() / 2] ^= 0x80;
    const std::string key = row.key_override ? row.key_override : trusted.public_hex();

    EXPECT_EQ(verify_launcher_signature(served_name, data, signature, key), row.valid);
}

constexpr const char* same = served_name;

// key_not_hex has the full 64 characters but a non-hex first pair. empty_data_even_if_signed shows
// that an empty file is refused although its signature is right.
INSTANTIATE_TEST_SUITE_P(
    rows, launcher_signature_rows,
    ::testing::Values(
        signature_row{"signed_by_the_trusted_key", false, false, false, -1, nullptr, false, same, true},
        signature_row{"data_changed_after_signing", true, false, false, -1, nullptr, false, same, false},
        signature_row{"signature_changed", false, true, false, -1, nullptr, false, same, false},
        signature_row{"signed_by_another_key", false, false, true, -1, nullptr, false, same, false},
        signature_row{"signature_empty", false, false, false, 0, nullptr, false, same, false},
        signature_row{"signature_cut_short", false, false, false, 63, nullptr, false, same, false},
        signature_row{"signature_too_long", false, false, false, 65, nullptr, false, same, false},
        signature_row{"key_empty", false, false, false, -1, "", false, same, false},
        signature_row{"key_not_hex", false, false, false, -1,
                      "zz41d528bf6ecd4b8783d502af30d6d9e139952c3646b2840860b724335d9d5a", false, same, false},
        signature_row{"key_too_short", false, false, false, -1, "f241d528", false, same, false},
        signature_row{"empty_data_even_if_signed", false, false, false, -1, nullptr, true, same, false},
        signature_row{"signed_for_an_older_version", false, false, false, -1, nullptr, false,
                      "quilmar-launcher-5.0.9.dat", false},
        signature_row{"signed_over_the_bytes_alone", false, false, false, -1, nullptr, false, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct served_name_row {
    const char* name;
    std::string served_as;
    bool valid;
};

void PrintTo(const served_name_row& row, std::ostream* out)
{
    *out << row.name;
}

class launcher_served_name : public ::testing::TestWithParam<served_name_row> {};

// The server signed the file under exactly this name: only a plain file name may pass.
TEST_P(launcher_served_name, takes_only_a_plain_file_name)
{
    signer trusted;
    const std::vector<std::uint8_t> data{'M', 'Z', 0, 1, 2};
    const auto& name = GetParam().served_as;
    // The signature is made over the very name passed, so only the rules on the name decide the
    // result.
    EXPECT_EQ(verify_launcher_signature(name, data, trusted.sign(message_of(name, data)), trusted.public_hex()),
              GetParam().valid);
}

// A std::string with an explicit length keeps the zero byte: 29 is the name's 27 characters, the
// zero and 'x'. A zero byte in the name would blur where the name ends and the data begins.
INSTANTIATE_TEST_SUITE_P(
    rows, launcher_served_name,
    ::testing::Values(served_name_row{"plain", served_name, true},
                      served_name_row{"empty", "", false},
                      served_name_row{"zero_byte_inside", std::string("quilmar-launcher-5.0.11.dat\0x", 29), false},
                      served_name_row{"zero_byte_at_the_end", std::string("quilmar-launcher-5.0.11.dat\0", 28),
                                      false},
                      served_name_row{"slash", "../quilmar-launcher-5.0.11.dat", false},
                      served_name_row{"backslash", "..\\quilmar-launcher-5.0.11.dat", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(launcher_signature, a_large_file_is_verified_without_a_copy_of_it)
{
    signer trusted;
    // 64 << 20 bytes is 64 MiB.
    std::vector<std::uint8_t> data(64 << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 3);
    const auto signature = trusted.sign(message_of(served_name, data));

    const morvek::test::memory_watch memory;
    EXPECT_TRUE(verify_launcher_signature(served_name, data, signature, trusted.public_hex()));
    // Growth since memory was made must peak below half the file, 32 MiB, which a full copy would
    // exceed.
    EXPECT_LT(memory.peak_growth(), static_cast<std::int64_t>(data.size() / 2)) << "the file was copied";
}

TEST(launcher_signature, name_and_bytes_are_kept_apart_by_the_zero_byte)
{
    signer trusted;
    const std::vector<std::uint8_t> data{'X', 'y', 'z'};
    // Without the zero byte, "...datX" + "yz" would read the same as "...dat" + "Xyz".
    std::vector<std::uint8_t> joined(served_name, served_name + std::string_view(served_name).size());
    joined.insert(joined.end(), data.begin(), data.end());
    EXPECT_FALSE(verify_launcher_signature(served_name, data, trusted.sign(joined), trusted.public_hex()));
    EXPECT_TRUE(verify_launcher_signature(served_name, data, trusted.sign(message_of(served_name, data)),
                                          trusted.public_hex()));
    // Refused even though the signature matches an empty name, the zero byte and the data.
    EXPECT_FALSE(verify_launcher_signature("", data, trusted.sign(message_of("", data)), trusted.public_hex()))
        << "an empty name is never valid";
}

TEST(launcher_signature, the_default_trusted_key_is_the_demo_services_key)
{
    // The build decides whether its key is the demo one; the key file is what the demo service
    // signs with. Either answer must agree with the file.
    QFile file(QStringLiteral(MORVEK_SOURCE_DIR "/service/demo_keys/launcher_signing_ed25519.pub.hex"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // trimmed drops the line break the file may end in.
    const std::string demo = file.readAll().trimmed().toStdString();
    const std::string trusted = morvek::core::trusted_launcher_key_hex();
    // 64 hex digits hold a 32-byte key.
    ASSERT_EQ(trusted.size(), 64u);
    if (morvek::core::trusted_launcher_key_is_demo()) {
        EXPECT_EQ(trusted, demo) << "the build's demo key is not the demo service's";
    } else {
        EXPECT_NE(trusted, demo) << "a build with a key of its own trusts the demo key";
    }
}
