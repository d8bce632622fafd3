#include "core/src/net/tls_roots.h"

#include "core/src/net/curl_library.h"
#include "platform/src/file_io.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdint>
#include <expected>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace morvek::core {
namespace {

// A PEM file of roots is a few kilobytes, a bundle of all the world's roots a few hundred; a
// file far larger is not one, and is not read beyond this.
constexpr std::int64_t max_roots_file_bytes = 4 * 1024 * 1024;

// The file is outside input: only a regular file is opened, so that a FIFO or a device named by
// the variable never holds the start, and only so much of it is read.
std::expected<std::string, std::string> read_roots_file(const QString& file_name)
{
    const auto bytes =
        platform::read_bounded(utils::path_from_string(file_name.toStdString()), max_roots_file_bytes);
    if (!bytes) return std::unexpected(bytes.error().message());
    if (bytes->isEmpty()) return std::unexpected(std::string("The file is empty"));
    return bytes->toStdString();
}

std::string extra_roots_pem(const QString& file_name)
{
    if (file_name.isEmpty()) return {};
    auto pem = read_roots_file(file_name);
    if (!pem) {
        MORVEK_LOG_WARNING("The extra trusted roots {} could not be read ({}); only the system's roots are trusted",
                           file_name.toStdString(), pem.error());
        return {};
    }
    return std::move(*pem);
}

using certificate_list = std::vector<std::shared_ptr<X509>>;

certificate_list read_pem_roots(const std::string& pem, const QString& file_name)
{
    certificate_list certificates;
    if (pem.empty()) return certificates;
    const std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                          &BIO_free);
    if (!input) return certificates;
    while (X509* certificate = PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr)) {
        certificates.emplace_back(certificate, &X509_free);
    }
    if (certificates.empty()) {
        MORVEK_LOG_WARNING("The extra trusted roots {} hold no certificate", file_name.toStdString());
    }
    // The end of the PEM text leaves an error behind; none may reach a handshake of this thread.
    ERR_clear_error();
    return certificates;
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

std::shared_ptr<X509_STORE> make_store(const certificate_list& extra_roots)
{
    std::shared_ptr<X509_STORE> store(X509_STORE_new(), &X509_STORE_free);
    if (!store) return store;
    add_system_roots(store.get());
    // A root the store holds already is refused; that changes nothing.
    for (const auto& certificate : extra_roots) X509_STORE_add_cert(store.get(), certificate.get());
    ERR_clear_error();
    return store;
}

// One store for each extra-roots file the process has named (in practice one), made when first
// asked for and never changed afterwards, so connections of any thread may share it. The extra
// roots are read at once, so that what is wrong with them is said when the client is made; the
// system's bundle, the costly part, loads on a thread of its own beside the caller's work (the
// program's start) and the first handshake waits for it.
std::shared_future<std::shared_ptr<X509_STORE>> shared_store(const QString& file_name)
{
    static std::mutex mutex;
    static std::map<QString, std::shared_future<std::shared_ptr<X509_STORE>>> stores;
    const std::lock_guard lock(mutex);
    auto& store = stores[file_name];
    if (!store.valid()) {
        auto extra_roots = read_pem_roots(extra_roots_pem(file_name), file_name);
        store = std::async(std::launch::async, [extra_roots = std::move(extra_roots)] { return make_store(extra_roots); })
                    .share();
    }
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
    X509_STORE* store = static_cast<const tls_roots*>(self)->store_.get().get();
    // Without a store nothing is trusted, and the handshake fails: never an unchecked connection.
    if (store == nullptr || X509_STORE_up_ref(store) != 1) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_context), store);
    return CURLE_OK;
}

} // namespace morvek::core
