#include "app/src/api/api.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/crypto/session_crypto.h"
#include "core/src/system/sysinfo.h"
#include "core/src/update/reply_ceiling.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <utility>

namespace morvek::app {
namespace {

// Every byte outside A-Z a-z 0-9 - . _ ~ is written as %XX, so the server sees the exact bytes,
// line breaks and Base64's "+" and "/" included.
QString percent_encoded(const std::string& value)
{
    return QString::fromLatin1(QByteArray::fromStdString(value).toPercentEncoding());
}

QString fully_encoded(const QUrlQuery& query)
{
    return query.query(QUrl::FullyEncoded);
}

QString install_id_text(const QUuid& id)
{
    return id.toString(QUuid::WithBraces);
}

} // namespace

api::api(std::shared_ptr<core::context> context, QObject* parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
    , timer_(std::make_unique<QTimer>())
    , context_(std::move(context))
{
    qRegisterMetaType<response_code>("morvek::app::api::response_code");
    qRegisterMetaType<std::optional<r_patch_info>>("std::optional<r_patch_info>");
    qRegisterMetaType<std::optional<r_accountlist_info>>("std::optional<r_accountlist_info>");
    qRegisterMetaType<std::optional<r_token_data>>("std::optional<r_token_data>");

    // Qt's OpenSSL backend on this platform; certificate checks stay as Qt makes them. Once a
    // backend is in use it cannot change, so only ask while it is another one.
    if (QSslSocket::activeBackend() != QLatin1String("openssl")) {
        QSslSocket::setActiveBackend(QStringLiteral("openssl"));
    }

    timer_->setSingleShot(true);
    connect(timer_.get(), &QTimer::timeout, this, &api::handle_timeout);
}

api::~api()
{
    timer_->stop();
    drop_pending();
}

core::session_crypto& api::session() const
{
    return *context_->configuration()->crypto();
}

QNetworkRequest api::make_request(const QString& path_and_query) const
{
    const QUrl url(QStringLiteral("https://") + utils::to_qstring(context_->configuration()->api_host())
                       + path_and_query,
                   QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", QByteArray::fromStdString(context_->sysinfo()->user_agent()));
    return request;
}

void api::request_patch_info()
{
    const auto* info = context_->sysinfo();
    const auto [major, minor, patch] = info->launcher_version();

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), percent_encoded(session().public_key_base64()));
    query.addQueryItem(QStringLiteral("ver"), utils::format_to_qstring("{}", major));
    query.addQueryItem(QStringLiteral("min"), utils::format_to_qstring("{}", minor));
    query.addQueryItem(QStringLiteral("patch"), utils::format_to_qstring("{}", patch));
    query.addQueryItem(QStringLiteral("str"), percent_encoded(info->version_suffix()));
    query.addQueryItem(QStringLiteral("plat"), percent_encoded(info->os_name()));
    query.addQueryItem(QStringLiteral("os"), percent_encoded(info->os_version()));
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("standard"));

    MORVEK_LOG_INFO("Requesting patch information");
    const auto request = make_request(QStringLiteral("/launcher/patchinfo/?%1").arg(fully_encoded(query)));
    send(request_kind::patch_info, network_->get(request));
}

void api::request_account_list(std::string email, std::string password, std::string server)
{
    auto& crypto = session();
    QUrlQuery session_query;
    session_query.addQueryItem(QStringLiteral("sess"), percent_encoded(crypto.session_id()));

    QUrlQuery form;
    form.addQueryItem(QStringLiteral("m_id"), percent_encoded(email));
    form.addQueryItem(QStringLiteral("m_pw"), percent_encoded(crypto.encrypt_session(password)));
    form.addQueryItem(QStringLiteral("server"), percent_encoded(server));
    form.addQueryItem(
        QStringLiteral("u_ck"),
        percent_encoded(crypto.encrypt_session(
            utils::to_string(install_id_text(context_->configuration()->computer_id())))));

    auto request = make_request(QStringLiteral("/launcher/acctlist/?%1").arg(fully_encoded(session_query)));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    MORVEK_LOG_INFO("Requesting the account list");
    send(request_kind::account_list, network_->post(request, fully_encoded(form).toLatin1()));
}

void api::request_token(std::string mode, std::map<std::string, std::string> params)
{
    QUrlQuery session_query;
    session_query.addQueryItem(QStringLiteral("sess"), percent_encoded(session().session_id()));

    QUrlQuery form;
    for (const auto& [key, value] : params) {
        form.addQueryItem(utils::to_qstring(key), percent_encoded(value));
    }

    auto request = make_request(utils::to_qstring(
        utils::format("/launcher/token/{}/?{}", mode, utils::to_string(fully_encoded(session_query)))));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    MORVEK_LOG_INFO("Requesting a game token ({})", mode);
    send(request_kind::token, network_->post(request, fully_encoded(form).toLatin1()));
}

void api::send(request_kind kind, QNetworkReply* reply)
{
    // One request at a time: whatever was still pending is abandoned, never reported.
    drop_pending();
    pending_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, kind, reply] { handle_reply(kind, reply); });
    core::limit_reply_size(reply, max_reply_bytes, [kind] {
        MORVEK_LOG_WARNING("The {} reply is longer than {} bytes and was cut off", describe(kind), max_reply_bytes);
    });
    timer_->start(timeout_);
}

void api::abort_request()
{
    timer_->stop();
    drop_pending();
}

void api::drop_pending()
{
    QNetworkReply* reply = pending_.data();
    pending_ = nullptr;
    if (reply == nullptr) return;
    // Disconnect first: aborting makes the reply finish at once, and nobody may hear that.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void api::handle_timeout()
{
    timer_->stop();
    if (!pending_) return;
    MORVEK_LOG_WARNING("The web API did not answer within {} ms", timeout_.count());
    drop_pending();
    Q_EMIT network_error();
}

void api::handle_reply(request_kind kind, QNetworkReply* reply)
{
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    if (reply != pending_) return; // abandoned; only reachable if a reply outlived its drop
    // The request is over before anyone hears of it, so a receiver may send the next one at once,
    // even while this handler is still on the stack.
    pending_ = nullptr;
    timer_->stop();

    auto code = response_code::invalid_reply;
    nlohmann::json document;
    if (reply->error() != QNetworkReply::NoError) {
        // Not the error text: Qt puts the address into it, and the address carries the session id.
        MORVEK_LOG_WARNING("The {} request failed: network error {}, HTTP status {}", describe(kind),
                           static_cast<int>(reply->error()),
                           reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    } else if (reply->bytesAvailable() > max_reply_bytes) {
        MORVEK_LOG_WARNING("The {} reply is longer than {} bytes", describe(kind), max_reply_bytes);
    } else {
        const QByteArray body = reply->readAll();
        document = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false, false);
        if (document.is_discarded()) {
            MORVEK_LOG_WARNING("The {} reply is not JSON", describe(kind));
        } else {
            code = reply_code(document);
        }
    }

    const auto has = [&](const char* key) { return document.is_object() && document.contains(key); };
    switch (kind) {
    case request_kind::patch_info: {
        std::optional<r_patch_info> info;
        if ((code == response_code::ok || code == response_code::outdated) && has("patchinfo")) {
            info = read_patch_info(document["patchinfo"]);
        }
        Q_EMIT received_patch_info(code, std::move(info));
        break;
    }
    case request_kind::account_list: {
        std::optional<r_accountlist_info> info;
        if (code == response_code::ok && has("accountinfo")) {
            if (auto record = read_accountlist_info(document["accountinfo"])) info = std::move(*record);
        }
        Q_EMIT received_account_list(code, std::move(info));
        break;
    }
    case request_kind::token: {
        std::optional<r_token_data> info;
        if (code == response_code::ok && has("tokeninfo")) {
            if (auto record = read_token_data(document["tokeninfo"])) info = std::move(*record);
        }
        Q_EMIT received_token(code, std::move(info));
        break;
    }
    }
}

const char* api::describe(request_kind kind)
{
    switch (kind) {
    case request_kind::patch_info: return "patch information";
    case request_kind::account_list: return "account list";
    case request_kind::token: return "token";
    }
    return "web API";
}

api::response_code api::reply_code(const nlohmann::json& reply)
{
    if (!reply.is_object()) return response_code::invalid_reply;
    const auto version_it = reply.find("version");
    if (version_it == reply.end() || !version_it->is_number_integer()) return response_code::invalid_reply;
    const auto to_int32 = [](const nlohmann::json& value) {
        return value.is_number_unsigned()
                   ? static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::uint64_t>()))
                   : static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
    };
    const std::int32_t version = to_int32(*version_it);
    if (version > 5) return response_code::outdated;
    const auto status_it = reply.find("status");
    if (status_it == reply.end() || !status_it->is_number_integer()) return response_code::invalid_reply;
    const std::int32_t status = to_int32(*status_it);
    if (version < 5 && status == 0) return response_code::outdated;
    return static_cast<response_code>(status);
}

} // namespace morvek::app
