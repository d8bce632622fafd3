/*
 * Runs one GET at a time on the calling thread: it starts the transfer on an http_client made once
 * and kept, then spins a local QEventLoop until the completion callback stores the result. A stop
 * request before the start, or a loop that ends with no result, becomes OperationCanceledError.
 * Failures are passed back as they are; those cut at the ceiling, by framing, or for slowness are
 * also logged as warnings.
 */
#include "core/src/update/downloader.h"

#include "core/src/net/http_client.h"
#include "utils/src/log/log.h"
#include "utils/src/thread_owner.h"

#include <QEventLoop>
#include <QNetworkReply>

#include <optional>

namespace morvek::core {

downloader::downloader(std::string user_agent, transfer_limits limits)
    : user_agent_(std::move(user_agent))
    , limits_(limits)
{
}

downloader::~downloader() = default;

std::expected<std::vector<std::uint8_t>, download_error> downloader::get(const std::string& url,
                                                                       std::int64_t max_bytes)
{
    const auto canceled = [] { return std::unexpected(make_transfer_error(QNetworkReply::OperationCanceledError)); };
    // A thread that is being ended starts nothing new.
    if (utils::stop_requested()) return canceled();
    if (!client_) client_ = std::make_unique<http_client>(limits_);

    std::optional<http_result> result;
    QEventLoop loop;
    // The callback fills result and quits this loop, which is how exec below returns with a
    // result.
    client_->start(http_request{url, user_agent_, {}, std::nullopt, max_bytes}, [&](http_result done) {
        result = std::move(done);
        loop.quit();
    });
    loop.exec();

    // The loop also ends when the thread is told to quit; the transfer is then incomplete and
    // must not pass for the resource.
    if (!result) {
        // Stops the transfer before the locals the callback refers to go out of scope.
        client_->abort();
        return canceled();
    }
    // The result tests false on failure, and its error() then holds the reason.
    if (!*result) {
        const auto& error = result->error();
        if (cut_at_ceiling(error)) {
            MORVEK_LOG_WARNING("The download of {} brought more than its ceiling of {} bytes and was cut off", url,
                               max_bytes);
        } else if (cut_by_framing(error)) {
            MORVEK_LOG_WARNING("The download of {} brought more framing than its body allows and was cut off", url);
        } else if (error.reply_error == too_slow_reply_error) {
            MORVEK_LOG_WARNING("The download of {} was cut off: {}", url, describe_transfer_error(error));
        }
        return std::unexpected(error);
    }
    // The body is moved out of the result.
    return std::move((*result)->body);
}

} // namespace morvek::core
