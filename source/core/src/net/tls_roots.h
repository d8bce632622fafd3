#pragma once

#include "core/src/net/curl_option.h"

#include <future>
#include <memory>

typedef struct x509_store_st X509_STORE;

namespace morvek::core {

// The roots a TLS connection trusts: the system's (those libcurl would load) and the PEM
// certificates of the file named by QUILMAR_CA_FILE (staging and tests), as the variable stood
// when the object was made. Certificate checks stay on either way; a missing or unreadable file
// adds nothing.
//
// One store of roots serves every connection of the process: loading the system's bundle costs
// tens of milliseconds, which each new connection would otherwise pay again, and which the first
// object made pays on a thread of its own, not on the caller's.
class tls_roots {
public:
    tls_roots();

    // Makes a curl easy handle trust these roots and nothing else; a libcurl that refuses any of
    // the options would trust its own roots or none, so the transfer must not start.
    option_result apply_to(CURL* curl) const;

private:
    // libcurl's CURLOPT_SSL_CTX_FUNCTION: gives the connection's SSL_CTX the shared store.
    static int install(void* curl, void* ssl_context, void* self);

    std::shared_future<std::shared_ptr<X509_STORE>> store_;
};

} // namespace morvek::core
