#include "core/src/update/downloader.h"

#include "core/src/update/reply_ceiling.h"
#include "utils/src/error.h"
#include "utils/src/log/log.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace morvek::core {
namespace {

// Bodies of a known length up to this size go straight into one buffer (see get).
constexpr std::int64_t zero_copy_limit = 64 * 1024 * 1024;

// Qt's own OpenSSL backend; the system default already, but chosen by name so that a second
// installed backend never changes how certificates are checked.
void select_tls_backend()
{
    static const bool selected = [] {
        const QString wanted = QStringLiteral("openssl");
        if (QSslSocket::activeBackend() == wanted) return true;
        return QSslSocket::setActiveBackend(wanted);
    }();
    (void)selected;
}

// Only the delta-seconds form; a date or anything else counts as no request.
std::optional<std::chrono::seconds> retry_after_seconds(const QByteArray& value)
{
    bool ok = false;
    const qlonglong seconds = value.trimmed().toLongLong(&ok);
    if (!ok || seconds < 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

} // namespace

downloader::downloader(std::string user_agent, std::optional<QThread*> thread,
                       std::chrono::milliseconds stall_limit)
    : manager_(std::make_unique<QNetworkAccessManager>())
    , user_agent_(std::move(user_agent))
    , stall_limit_(stall_limit)
{
    select_tls_backend();
    if (thread && *thread != nullptr) manager_->moveToThread(*thread);
}

downloader::~downloader() = default;

std::expected<std::vector<std::uint8_t>, download_error> downloader::get(const std::string& url,
                                                                       std::int64_t max_bytes)
{
    const auto failure = [](QNetworkReply::NetworkError reply_error) {
        return std::unexpected(download_error{utils::make_error_code(utils::error::network_error),
                                              static_cast<int>(reply_error)});
    };
    // A thread that is being ended starts nothing new.
    if (QThread::currentThread()->isInterruptionRequested()) {
        return failure(QNetworkReply::OperationCanceledError);
    }

    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
    request.setRawHeader("User-Agent", QByteArray::fromStdString(user_agent_));
    // A body of a known length up to this size is received into one buffer of that size, not
    // gathered piece by piece; it covers every block size a patch database may use, and never
    // passes the ceiling.
    request.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute,
                         static_cast<qint64>(std::min<std::int64_t>(max_bytes, zero_copy_limit)));

    std::unique_ptr<QNetworkReply> reply(manager_->get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    // A server that accepts the connection and then sends nothing would otherwise hold this
    // thread, and the whole update, forever. Any data that arrives restarts the clock.
    bool stalled = false;
    QTimer stall_timer;
    stall_timer.setSingleShot(true);
    stall_timer.setInterval(stall_limit_);
    QObject::connect(&stall_timer, &QTimer::timeout, &loop, [&] {
        stalled = true;
        reply->abort();
    });
    const auto restart_clock = [&stall_timer] { stall_timer.start(); };
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, restart_clock);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, restart_clock);
    QObject::connect(reply.get(), &QNetworkReply::encrypted, &loop, restart_clock);
    stall_timer.start();

    bool oversized = false;
    limit_reply_size(reply.get(), max_bytes, [&oversized] { oversized = true; });

    if (!reply->isFinished()) loop.exec();
    stall_timer.stop();

    // The loop also ends when the thread is told to quit; the reply is then incomplete and its
    // body must not pass for the resource.
    if (!reply->isFinished()) {
        QObject::disconnect(reply.get(), nullptr, &loop, nullptr);
        reply->abort();
        return failure(QNetworkReply::OperationCanceledError);
    }
    if (stalled) return failure(QNetworkReply::TimeoutError);
    oversized = oversized || reply->bytesAvailable() > max_bytes;
    if (oversized) {
        MORVEK_LOG_WARNING("The download of {} brought more than its ceiling of {} bytes and was cut off", url,
                           max_bytes);
        return failure(QNetworkReply::UnknownContentError);
    }
    if (reply->error() != QNetworkReply::NoError) {
        auto error = failure(reply->error());
        error.error().http_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        error.error().retry_after = retry_after_seconds(reply->rawHeader("Retry-After"));
        return error;
    }

    // Straight into the result: one copy, no growing buffer.
    std::vector<std::uint8_t> body;
    for (qint64 available = reply->bytesAvailable(); available > 0; available = reply->bytesAvailable()) {
        const auto start = body.size();
        body.resize(start + static_cast<std::size_t>(available));
        const qint64 read = reply->read(reinterpret_cast<char*>(body.data() + start), available);
        body.resize(start + static_cast<std::size_t>(std::max<qint64>(read, 0)));
        if (read <= 0) break;
    }
    return body;
}

} // namespace morvek::core
