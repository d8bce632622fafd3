#pragma once

#include <string>

namespace morvek::core {

// The roots a TLS connection trusts beside the system's: the PEM certificates of the file named by
// QUILMAR_CA_FILE (staging and tests), read when the object is made. Certificate checks stay on
// either way; a missing or unreadable file adds nothing.
class tls_roots {
public:
    tls_roots();

    // Adds the extra roots to an OpenSSL SSL_CTX that is about to make a connection; libcurl's
    // CURLOPT_SSL_CTX_FUNCTION, with this object as its data.
    static int add_to_context(void* curl, void* ssl_context, void* self);

    const std::string& pem() const noexcept { return pem_; }

private:
    std::string pem_;
};

} // namespace morvek::core
