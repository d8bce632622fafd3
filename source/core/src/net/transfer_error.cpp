/*
 * Turns failures from this side, from libcurl and from HTTP statuses into transfer_error values
 * that carry Qt's QNetworkReply error numbers, and puts them into words for the log.
 * make_transfer_error is the base the other makers build on: make_cut_error adds the kind of cut,
 * and make_tunnel_refusal adds the proxy's status. The reply_error_of_ functions map libcurl codes
 * and HTTP statuses onto those numbers. describe_transfer_error chooses its words in a fixed
 * order: the proxy's refusal first, then an HTTP status, then the bare reply error value.
 */
#include "core/src/net/transfer_error.h"

#include "utils/src/error.h"
#include "utils/src/format.h"

#include <QNetworkReply>

#include <curl/curl.h>

#include <algorithm>

namespace morvek::core {
namespace {

// As Qt's proxy client reported a CONNECT that was not answered with a success.
int reply_error_of_tunnel_status(int status)
{
    // Each CONNECT status is matched to the nearest Qt error; any status not listed becomes
    // UnknownProxyError.
    switch (status) {
    case 403:
    case 405: return QNetworkReply::ProxyConnectionRefusedError;
    case 404: return QNetworkReply::HostNotFoundError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 503: return QNetworkReply::ConnectionRefusedError;
    default: return QNetworkReply::UnknownProxyError;
    }
}

// Words for the reply error values that the number alone does not tell.
std::string describe_reply_error(int reply_error)
{
    // Only too_slow_reply_error has words, and every other value gives an empty string, so
    // describe_transfer_error prints just the number for it.
    if (reply_error == too_slow_reply_error) return "the server is too slow";
    return {};
}

} // namespace

transfer_error make_transfer_error(int reply_error, int http_status)
{
    // The code is always network_error, and retry_after starts empty; only the callers add it or a
    // cut.
    return transfer_error{utils::make_error_code(utils::error::network_error), reply_error, http_status, {}};
}

transfer_error make_cut_error(transfer_cut_t cut)
{
    // A transfer never started reports UnknownNetworkError; any other cut, whether body ceiling or
    // framing, reports UnknownContentError, so only the cut field tells the two cuts apart.
    transfer_error error = make_transfer_error(cut == transfer_cut_t::never_started
                                                   ? QNetworkReply::UnknownNetworkError
                                                   : QNetworkReply::UnknownContentError);
    error.cut = cut;
    return error;
}

std::chrono::seconds bounded_retry_after(std::chrono::seconds asked)
{
    // A Retry-After of -5 s becomes 0 and one of 100000 s becomes 86400, so no wait is negative or
    // longer than a day.
    return std::clamp(asked, std::chrono::seconds::zero(), longest_retry_after);
}

transfer_error make_tunnel_refusal(int proxy_status)
{
    transfer_error error = make_transfer_error(reply_error_of_tunnel_status(proxy_status));
    error.proxy_status = proxy_status;
    return error;
}

int reply_error_of_curl(int curl_code)
{
    // Any code not listed, CURLE_OK included, falls to UnknownNetworkError.
    switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_COULDNT_CONNECT: return QNetworkReply::ConnectionRefusedError;
    case CURLE_COULDNT_RESOLVE_HOST: return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_RESOLVE_PROXY: return QNetworkReply::ProxyNotFoundError;
    case CURLE_OPERATION_TIMEDOUT: return QNetworkReply::TimeoutError;
    case CURLE_ABORTED_BY_CALLBACK: return QNetworkReply::OperationCanceledError;
    case CURLE_FILESIZE_EXCEEDED: return QNetworkReply::UnknownContentError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return QNetworkReply::SslHandshakeFailedError;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return QNetworkReply::RemoteHostClosedError;
    case CURLE_TOO_MANY_REDIRECTS: return QNetworkReply::TooManyRedirectsError;
    case CURLE_UNSUPPORTED_PROTOCOL: return QNetworkReply::ProtocolUnknownError;
    // A header line past libcurl's bound ends here too.
    case CURLE_OUT_OF_MEMORY:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return QNetworkReply::ProtocolFailure;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

int reply_error_of_http_status(int status)
{
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: break;
    }
    // Unlisted statuses go by range: 502 is above 500 and gives UnknownServerError, 429 gives
    // UnknownContentError, and anything below 400 gives NoError; 500 itself is matched in the
    // switch above.
    if (status > 500) return QNetworkReply::UnknownServerError;
    if (status >= 400) return QNetworkReply::UnknownContentError;
    return QNetworkReply::NoError;
}

bool cut_at_ceiling(const transfer_error& error) { return error.cut == transfer_cut_t::body_ceiling; }

bool cut_by_framing(const transfer_error& error) { return error.cut == transfer_cut_t::framing_allowance; }

std::string describe_transfer_error(const transfer_error& error)
{
    // A proxy refusal comes before any HTTP status, because the request never reached the server.
    if (error.proxy_status != 0) {
        const auto refusal = utils::format("the proxy refused the tunnel with HTTP status {}", error.proxy_status);
        if (error.reply_error == QNetworkReply::ProxyAuthenticationRequiredError) {
            return "proxy authentication required: " + refusal;
        }
        return refusal;
    }
    // Statuses of 300 and up are named as they are; a lower one, or 0 when no reply came, falls
    // through to the reply error value, as in "error 99".
    if (error.http_status >= 300) return utils::format("HTTP status {}", error.http_status);
    const std::string meaning = describe_reply_error(error.reply_error);
    if (meaning.empty()) return utils::format("error {}", error.reply_error);
    return utils::format("error {} ({})", error.reply_error, meaning);
}

} // namespace morvek::core
