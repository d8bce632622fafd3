#pragma once

#include <QUuid>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvek::core {

// All key material of the launcher: the run's EC key pair and the session key agreed with the web
// API, and the local key of the stored login. Both ciphers write a random IV followed by
// AES-256-CBC (PKCS#7) as Base64 in lines of 72 characters. GUI thread only.
class session_crypto {
public:
    session_crypto();
    ~session_crypto();
    session_crypto(const session_crypto&) = delete;
    session_crypto& operator=(const session_crypto&) = delete;

    // New random pool and key pair; forgets the server key and the session id. The constructor
    // runs it; the key pair then stays the same for the whole run.
    void reset();

    // The local key is the install id (RFC 4122 bytes) followed by the program's built-in half.
    void set_local_key(const QUuid& install_id);

    // The own public key, DER SubjectPublicKeyInfo, in the Base64 line format.
    std::string public_key_base64() const;

    // Agrees the session key with the server's public key (Base64 of DER). On failure the session
    // key is forgotten and false returned.
    bool set_server_key(const std::string& base64_der);

    std::string session_id() const;
    void set_session_id(std::string id);

    // A 40-character session id and a 32-byte session key.
    bool is_ready() const;

    // Empty without a session key.
    std::string encrypt_session(const std::string& plain) const;
    std::string decrypt_session(const std::string& cipher) const;

    // Empty without a local key.
    std::string encrypt_local(const std::string& plain) const;
    std::string decrypt_local(const std::string& cipher) const;

    static std::string base64_decode(const std::string& text);
    static std::vector<std::uint8_t> base64_decode_bytes(const std::string& text);
    static std::string base64_encode(const std::vector<std::uint8_t>& bytes);

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

} // namespace morvek::core
