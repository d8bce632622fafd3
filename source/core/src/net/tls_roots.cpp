#include "core/src/net/tls_roots.h"

#include "core/src/net/curl_library.h"
#include "utils/src/log/log.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QFile>

#include <map>
#include <mutex>
#include <string>

namespace morvek::core {
namespace {

// A PEM file of roots is a few kilobytes; anything far larger is not one.
constexpr qint64 max_roots_file_bytes = 4 * 1024 * 1024;

std::string extra_roots_pem(const QString& file_name)
{
    if (file_name.isEmpty()) return {};
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly) || file.size() > max_roots_file_bytes) {
        MORVEK_LOG_WARNING("No certificate could be read from {}", file_name.toStdString());
        return {};
    }
    return file.readAll().toStdString();
}

void add_pem_roots(X509_STORE* store, const std::string& pem)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                          &BIO_free);
    if (!input) return;
    int added = 0;
    while (X509* certificate = PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr)) {
        // A root the store holds already is refused; that changes nothing.
        added += X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    if (added == 0) MORVEK_LOG_WARNING("The extra trusted roots hold no certificate");
}

// Where libcurl looks for the system's roots when nobody says otherwise.
void add_system_roots(X509_STORE* store)
{
    CURL* probe = curl_easy_init();
    if (probe == nullptr) return;
    char* bundle = nullptr;
    char* folder = nullptr;
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &bundle);
    curl_easy_getinfo(probe, CURLINFO_CAPATH, &folder);
    if (bundle != nullptr && X509_STORE_load_file(store, bundle) != 1) {
        MORVEK_LOG_WARNING("The system's trusted roots could not be read from {}", bundle);
    }
    // Certificates of a folder are looked up when a chain needs them.
    if (folder != nullptr) X509_STORE_load_path(store, folder);
    curl_easy_cleanup(probe);
}

std::shared_ptr<X509_STORE> make_store(const std::string& extra_pem)
{
    std::shared_ptr<X509_STORE> store(X509_STORE_new(), &X509_STORE_free);
    if (!store) return store;
    add_system_roots(store.get());
    if (!extra_pem.empty()) add_pem_roots(store.get(), extra_pem);
    // A missing file or the end of the PEM text leaves errors behind; none may reach a handshake.
    ERR_clear_error();
    return store;
}

// One store for each extra-roots file the process has named (in practice one), made when first
// asked for and never changed afterwards, so connections of any thread may share it.
std::shared_ptr<X509_STORE> shared_store(const QString& file_name)
{
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<X509_STORE>> stores;
    const std::lock_guard lock(mutex);
    auto& store = stores[file_name];
    if (!store) store = make_store(extra_roots_pem(file_name));
    return store;
}

} // namespace

tls_roots::tls_roots()
{
    ensure_curl_initialised();
    store_ = shared_store(qEnvironmentVariable("QUILMAR_CA_FILE"));
}

option_result tls_roots::apply_to(CURL* curl) const
{
    // libcurl loads nothing of its own: the shared store replaces whatever it would.
    return first_refusal({
        MORVEK_CURL_SET(curl, CURLOPT_CAINFO, nullptr),
        MORVEK_CURL_SET(curl, CURLOPT_CAPATH, nullptr),
        MORVEK_CURL_SET(curl, CURLOPT_SSL_CTX_FUNCTION, &tls_roots::install),
        MORVEK_CURL_SET(curl, CURLOPT_SSL_CTX_DATA, const_cast<tls_roots*>(this)),
    });
}

int tls_roots::install(void*, void* ssl_context, void* self)
{
    X509_STORE* store = static_cast<const tls_roots*>(self)->store_.get();
    // Without a store nothing is trusted, and the handshake fails: never an unchecked connection.
    if (store == nullptr || X509_STORE_up_ref(store) != 1) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_context), store);
    return CURLE_OK;
}

} // namespace morvek::core
