#include "core/src/net/tls_roots.h"

#include "utils/src/log/log.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QFile>

#include <memory>

namespace morvek::core {
namespace {

// A PEM file of roots is a few kilobytes; anything far larger is not one.
constexpr qint64 max_roots_file_bytes = 4 * 1024 * 1024;

} // namespace

tls_roots::tls_roots()
{
    const QString file_name = qEnvironmentVariable("QUILMAR_CA_FILE");
    if (file_name.isEmpty()) return;
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly) || file.size() > max_roots_file_bytes) {
        MORVEK_LOG_WARNING("No certificate could be read from {}", file_name.toStdString());
        return;
    }
    pem_ = file.readAll().toStdString();
}

int tls_roots::add_to_context(void*, void* ssl_context, void* self)
{
    const auto& roots = *static_cast<const tls_roots*>(self);
    if (roots.pem_.empty()) return CURLE_OK;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
    const std::unique_ptr<BIO, decltype(&BIO_free)> input(
        BIO_new_mem_buf(roots.pem_.data(), static_cast<int>(roots.pem_.size())), &BIO_free);
    if (!input || store == nullptr) return CURLE_OK;
    while (X509* certificate = PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr)) {
        // A root the store holds already is refused; that changes nothing.
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    // The end of the file leaves a "no start line" error behind; it must not reach the handshake.
    ERR_clear_error();
    return CURLE_OK;
}

} // namespace morvek::core
