#include "core/src/net/transfer_options.h"

#include "platform/src/socket.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace morvek::core {
namespace {

// Redirects Qt followed at most.
constexpr long max_redirects = 50;

// libcurl opens its connections inheritable: ours are close-on-exec from the start.
curl_socket_t open_connection(void*, curlsocktype, curl_sockaddr* address)
{
    const int handle = platform::open_socket(address->family, address->socktype, address->protocol);
    return handle < 0 ? CURL_SOCKET_BAD : handle;
}

// No CURLOPT_PROXY among them: libcurl then takes https_proxy, HTTPS_PROXY, ALL_PROXY and
// no_proxy from the environment, as the user's network asks. Through a proxy the connection to the
// server is a tunnel, with the certificate and host name checks of a direct one.
option_result set_rules(CURL* easy)
{
    return first_refusal({
        // Redirects are held to the same list: libcurl checks each protocol a redirect leads to
        // against it, before any list of redirect protocols of its own.
        MORVEK_CURL_SET(easy, CURLOPT_PROTOCOLS_STR, "https"),
        MORVEK_CURL_SET(easy, CURLOPT_FOLLOWLOCATION, 1L),
        MORVEK_CURL_SET(easy, CURLOPT_MAXREDIRS, max_redirects),
        MORVEK_CURL_SET(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)),
        MORVEK_CURL_SET(easy, CURLOPT_NOSIGNAL, 1L),
        MORVEK_CURL_SET(easy, CURLOPT_OPENSOCKETFUNCTION, &open_connection),
        // libcurl's defaults, written out all the same: the checks must hold whatever a handle's
        // defaults are, and a refusal of either must stop the transfer.
        MORVEK_CURL_SET(easy, CURLOPT_SSL_VERIFYPEER, 1L),
        MORVEK_CURL_SET(easy, CURLOPT_SSL_VERIFYHOST, 2L),
        MORVEK_CURL_SET(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate"),
    });
}

option_result append_header(curl_slist*& headers, const char* line)
{
    curl_slist* longer = curl_slist_append(headers, line);
    if (longer == nullptr) return std::unexpected(refused_option{"CURLOPT_HTTPHEADER", CURLE_OUT_OF_MEMORY});
    headers = longer;
    return {};
}

option_result set_request(CURL* easy, const http_request& request, curl_slist*& headers)
{
    // Written as QUrl writes it in tolerant mode, as the requests have always gone out.
    const QByteArray url = QUrl(QString::fromStdString(request.url), QUrl::TolerantMode).toEncoded();
    auto set = first_refusal({
        MORVEK_CURL_SET(easy, CURLOPT_URL, url.constData()),
        MORVEK_CURL_SET(easy, CURLOPT_USERAGENT, request.user_agent.c_str()),
    });
    if (!set) return set;
    for (const auto& line : request.headers) {
        if (set = append_header(headers, line.c_str()); !set) return set;
    }
    if (request.post_body) {
        // The whole form goes with the request; no interim answer is awaited.
        if (set = append_header(headers, "Expect:"); !set) return set;
        set = first_refusal({
            MORVEK_CURL_SET(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size())),
            MORVEK_CURL_SET(easy, CURLOPT_COPYPOSTFIELDS, request.post_body->c_str()),
        });
        if (!set) return set;
    }
    return MORVEK_CURL_SET(easy, CURLOPT_HTTPHEADER, headers);
}

} // namespace

option_result apply_transfer_options(CURL* easy, const http_request& request, curl_slist*& headers)
{
    if (auto rules = set_rules(easy); !rules) return rules;
    return set_request(easy, request, headers);
}

} // namespace morvek::core
