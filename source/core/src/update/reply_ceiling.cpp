/*
 * Guards one reply against an oversized body by checking two signals, the announced Content-Length
 * and each arrival of data, and aborting the reply once either exceeds max_bytes.
 */
#include "core/src/update/reply_ceiling.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace morvek::core {

void limit_reply_size(QNetworkReply* reply, std::int64_t max_bytes, std::function<void()> cut_off)
{
    const auto cut_off_past = [reply, max_bytes, cut_off = std::move(cut_off)](qint64 bytes) {
        // bytesAvailable counts buffered, unread bytes, so this checks what the reply is holding
        // right now. A reply that has already finished is left alone.
        if (bytes <= max_bytes || reply->isFinished()) return;
        cut_off();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cut_off_past] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) cut_off_past(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply, cut_off_past] { cut_off_past(reply->bytesAvailable()); });
}

} // namespace morvek::core
