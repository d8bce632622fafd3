#include "core/src/net/transfer_error.h"

#include "utils/src/error.h"

#include <QNetworkReply>

namespace morvek::core {

transfer_error make_transfer_error(int reply_error, int http_status)
{
    return transfer_error{utils::make_error_code(utils::error::network_error), reply_error, http_status, {}};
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
    if (status > 500) return QNetworkReply::UnknownServerError;
    if (status >= 400) return QNetworkReply::UnknownContentError;
    return QNetworkReply::NoError;
}

bool cut_at_ceiling(const transfer_error& error)
{
    return error.reply_error == QNetworkReply::UnknownContentError && error.http_status < 400;
}

std::string describe_reply_error(int reply_error)
{
    if (reply_error == too_slow_reply_error) return "the server is too slow";
    return {};
}

} // namespace morvek::core
