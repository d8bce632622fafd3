/*
 * Sends the launcher's three web API requests over one transport and turns each reply into a typed
 * signal. Each request_* method builds its query or form, make_request adds the configured host,
 * user agent and body ceiling, and send abandons any pending transfer before starting the new one
 * and a single-shot timer. handle_reply ends the request: it parses the body within the size and
 * depth ceilings, derives the response code with reply_code, and emits the signal for the
 * request's kind, with a record only when the code and member allow one. When the timer fires
 * first, handle_timeout drops the request and emits network_error instead.
 */
#include "app/src/api/api.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/crypto/session_crypto.h"
#include "core/src/system/sysinfo.h"
#include "core/src/net/http_client.h"
#include "core/src/text/json_nesting.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <string_view>

#include <utility>

namespace morvek::app {
namespace {

// Every byte outside A-Z a-z 0-9 - . _ ~ is written as %XX, so the server sees the exact bytes,
// line breaks and Base64's "+" and "/" included.
QString percent_encoded(const std::string& value)
{
    // toPercentEncoding yields plain ASCII, so fromLatin1 loses nothing.
    return QString::fromLatin1(QByteArray::fromStdString(value).toPercentEncoding());
}

QString fully_encoded(const QUrlQuery& query)
{
    return query.query(QUrl::FullyEncoded);
}

// Kept in "Name: value" form because it goes straight into the request's header list.
constexpr const char* form_content_type = "Content-Type: application/x-www-form-urlencoded";

QString install_id_text(const QUuid& id)
{
    // The install id is encrypted in this braced text form, as in "{1234abcd-...}".
    return id.toString(QUuid::WithBraces);
}

} // namespace

api::api(std::shared_ptr<core::context> context, core::transfer_limits limits, QObject* parent)
    : QObject(parent)
    , transport_(std::make_unique<core::http_client>(limits))
    , timer_(std::make_unique<QTimer>())
    , context_(std::move(context))
{
    // Registering these types lets the signals carry them over queued connections.
    qRegisterMetaType<response_code>("morvek::app::api::response_code");
    qRegisterMetaType<std::optional<r_patch_info>>("std::optional<r_patch_info>");
    qRegisterMetaType<std::optional<r_accountlist_info>>("std::optional<r_accountlist_info>");
    qRegisterMetaType<std::optional<r_token_data>>("std::optional<r_token_data>");

    // One time limit per request; send restarts it each time.
    timer_->setSingleShot(true);
    connect(timer_.get(), &QTimer::timeout, this, &api::handle_timeout);
}

api::~api()
{
    // The timer is stopped before the transfer is aborted, so neither can end a request once
    // destruction has begun.
    timer_->stop();
    drop_pending();
}

core::session_crypto& api::session() const
{
    return *context_->configuration()->crypto();
}

core::http_request api::make_request(const QString& path_and_query) const
{
    core::http_request request;
    request.url = "https://" + context_->configuration()->api_host() + utils::to_string(path_and_query);
    request.user_agent = context_->sysinfo()->user_agent();
    // A reply beyond this ceiling comes back as an error that cut_at_ceiling recognises in
    // handle_reply.
    request.max_bytes = max_reply_bytes;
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
    send(request_kind::patch_info, make_request(QStringLiteral("/launcher/patchinfo/?%1").arg(fully_encoded(query))));
}

void api::request_account_list(std::string email, std::string password, std::string server)
{
    auto& crypto = session();
    QUrlQuery session_query;
    session_query.addQueryItem(QStringLiteral("sess"), percent_encoded(crypto.session_id()));

    QUrlQuery form;
    form.addQueryItem(QStringLiteral("m_id"), percent_encoded(email));
    // The password leaves only encrypted with the session, which reading a patch information reply
    // installs, so this request relies on that one having succeeded first.
    form.addQueryItem(QStringLiteral("m_pw"), percent_encoded(crypto.encrypt_session(password)));
    form.addQueryItem(QStringLiteral("server"), percent_encoded(server));
    form.addQueryItem(
        QStringLiteral("u_ck"),
        percent_encoded(crypto.encrypt_session(
            utils::to_string(install_id_text(context_->configuration()->computer_id())))));

    // The session id travels in the address while the credentials travel in the body, which is why
    // failure logs never print the address.
    auto request = make_request(QStringLiteral("/launcher/acctlist/?%1").arg(fully_encoded(session_query)));
    request.headers.push_back(form_content_type);
    // toLatin1 is lossless here because the fully encoded form is ASCII.
    request.post_body = fully_encoded(form).toLatin1().toStdString();
    MORVEK_LOG_INFO("Requesting the account list");
    send(request_kind::account_list, std::move(request));
}

void api::request_token(std::string mode, std::map<std::string, std::string> params)
{
    QUrlQuery session_query;
    session_query.addQueryItem(QStringLiteral("sess"), percent_encoded(session().session_id()));

    QUrlQuery form;
    // std::map yields its keys in ascending order, so the form fields always go out sorted and
    // never repeat.
    for (const auto& [key, value] : params) {
        form.addQueryItem(utils::to_qstring(key), percent_encoded(value));
    }

    // mode is placed into the path exactly as given, without percent-encoding.
    auto request = make_request(utils::to_qstring(
        utils::format("/launcher/token/{}/?{}", mode, utils::to_string(fully_encoded(session_query)))));
    request.headers.push_back(form_content_type);
    request.post_body = fully_encoded(form).toLatin1().toStdString();
    MORVEK_LOG_INFO("Requesting a game token ({})", mode);
    send(request_kind::token, std::move(request));
}

void api::send(request_kind kind, core::http_request request)
{
    // One request at a time: whatever was still pending is abandoned, never reported.
    drop_pending();
    pending_ = true;
    // The callback carries the kind, so the reply is read as the request it answers.
    transport_->start(std::move(request), [this, kind](core::http_result reply) { handle_reply(kind, std::move(reply)); });
    // The timeout is read at each send, so set_request_timeout takes effect from the next request.
    timer_->start(timeout_);
}

void api::abort_request()
{
    timer_->stop();
    drop_pending();
}

void api::drop_pending()
{
    pending_ = false;
    // An aborted transfer never completes, so nobody hears of it.
    transport_->abort();
}

void api::handle_timeout()
{
    timer_->stop();
    // A timeout that arrives after the reply or an abort does nothing.
    if (!pending_) return;
    MORVEK_LOG_WARNING("The web API did not answer within {} ms", timeout_.count());
    drop_pending();
    Q_EMIT network_error();
}

void api::handle_reply(request_kind kind, core::http_result reply)
{
    // The request is over before anyone hears of it, so a receiver may send the next one at once,
    // even while this handler is still on the stack.
    pending_ = false;
    timer_->stop();

    // Stays invalid_reply for a transfer error or a body that is not JSON; document then stays
    // null.
    auto code = response_code::invalid_reply;
    nlohmann::json document;
    // The three failure branches differ only in their log line; each leaves document null, so
    // has() is false below and no record is read.
    if (!reply && core::cut_at_ceiling(reply.error())) {
        MORVEK_LOG_WARNING("The {} reply is longer than {} bytes and was cut off", describe(kind), max_reply_bytes);
    } else if (!reply && core::cut_by_framing(reply.error())) {
        MORVEK_LOG_WARNING("The {} reply brought more framing than its body allows and was cut off", describe(kind));
    } else if (!reply) {
        // Never the address: it carries the session id.
        MORVEK_LOG_WARNING("The {} request failed: {}", describe(kind), core::describe_transfer_error(reply.error()));
    } else {
        const auto& body = reply->body;
        // The depth ceiling is enforced while parsing, and a failed parse returns a discarded
        // value instead of throwing.
        document = core::parse_json_within_depth(
            std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), max_reply_depth);
        if (document.is_discarded()) {
            MORVEK_LOG_WARNING("The {} reply is not JSON", describe(kind));
        } else {
            code = reply_code(document);
        }
    }

    // The object check comes first, so operator[] below only ever looks up a member that exists.
    const auto has = [&](const char* key) { return document.is_object() && document.contains(key); };
    switch (kind) {
    case request_kind::patch_info: {
        std::optional<r_patch_info> info;
        // Unlike the other two requests, patch information is read for outdated as well as for ok.
        if ((code == response_code::ok || code == response_code::outdated) && has("patchinfo")) {
            info = read_patch_info(document["patchinfo"]);
        }
        Q_EMIT received_patch_info(code, std::move(info));
        break;
    }
    case request_kind::account_list: {
        std::optional<r_accountlist_info> info;
        if (code == response_code::ok && has("accountinfo")) {
            // A record that fails to read still emits the code, with an empty optional.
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
    // Reached only for a value that is none of the enumerators.
    return "web API";
}

api::response_code api::reply_code(const nlohmann::json& reply)
{
    if (!reply.is_object()) return response_code::invalid_reply;
    const auto version_it = reply.find("version");
    if (version_it == reply.end() || !version_it->is_number_integer()) return response_code::invalid_reply;
    // Keeps the low 32 bits: 4294967302, which is 2^32 plus 6, becomes 6.
    const auto to_int32 = [](const nlohmann::json& value) {
        return value.is_number_unsigned()
                   ? static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::uint64_t>()))
                   : static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
    };
    const std::int32_t version = to_int32(*version_it);
    // A version above 5 means outdated whatever the status says; for example, version 6 with
    // status 0 gives outdated.
    if (version > 5) return response_code::outdated;
    const auto status_it = reply.find("status");
    if (status_it == reply.end() || !status_it->is_number_integer()) return response_code::invalid_reply;
    const std::int32_t status = to_int32(*status_it);
    // Version 4 with status 0 is outdated, while version 5 with status 0 gives ok.
    if (version < 5 && status == 0) return response_code::outdated;
    // Any other status passes through unchanged, so a status of 42 becomes a response_code of 42
    // even though no enumerator names it.
    return static_cast<response_code>(status);
}

} // namespace morvek::app
