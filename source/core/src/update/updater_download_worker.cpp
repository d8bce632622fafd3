#include "core/src/update/updater_download_worker.h"

#include "utils/src/log/log.h"
#include "utils/src/thread_owner.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <string_view>

namespace morvek::core {

updater_download_worker::updater_download_worker(QThread* thread, std::string patch_url,
                                                 std::string user_agent,
                                                 std::shared_ptr<std::mutex> mutex,
                                                 std::shared_ptr<download_queue> queue,
                                                 QObject* parent, transfer_limits limits,
                                                 download_retry retry)
    : QObject(parent)
    , patch_url_(std::move(patch_url))
    , queue_(std::move(queue))
    , mutex_(std::move(mutex))
    , retry_(retry)
{
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::vector<uint8_t>>("std::vector<uint8_t>");
    qRegisterMetaType<queue_file_type_t>("morvek::core::queue_file_type_t");
    qRegisterMetaType<std::uint64_t>("std::uint64_t");
    qRegisterMetaType<shared_bytes>("morvek::core::shared_bytes");
    moveToThread(thread);
    downloader_ = std::make_unique<downloader>(std::move(user_agent), limits);
}

updater_download_worker::~updater_download_worker() = default;

void updater_download_worker::start()
{
    if (running_) return;
    running_ = true;
    QTimer::singleShot(0, this, &updater_download_worker::run_queue);
}

void updater_download_worker::stop()
{
    running_ = false;
}

bool updater_download_worker::quitting() const
{
    return utils::stop_requested();
}

bool updater_download_worker::take(download_request& request)
{
    std::lock_guard lock(*mutex_);
    if (queue_->empty()) return false;
    request = std::move(queue_->front());
    queue_->pop_front();
    return true;
}

std::optional<std::expected<std::vector<std::uint8_t>, download_error>>
updater_download_worker::fetch(const std::string& resource, std::int64_t max_bytes)
{
    const std::string url = patch_url_ + resource;
    const int attempts = std::max(retry_.attempts, 1);
    for (int attempt = 1;; ++attempt) {
        auto result = downloader_->get(url, max_bytes);
        if (quitting()) return std::nullopt;
        if (result) return result;
        const download_error& error = result.error();
        MORVEK_LOG_DEBUG("Download of {} failed (attempt {} of {}): {}", resource, attempt, attempts,
                         describe_transfer_error(error));
        if (attempt >= attempts) return result;
        const auto wait = retry_.wait_after(attempt, error);
        MORVEK_LOG_DEBUG("Trying {} again in {} ms", resource, wait.count());
        if (!wait_before_retry(wait)) return std::nullopt;
    }
}

bool updater_download_worker::wait_before_retry(std::chrono::milliseconds wait)
{
    if (quitting()) return false;
    // A local loop, as a download runs one: the thread's quit ends it at once, and queued calls of
    // start and stop are still delivered meanwhile.
    QEventLoop loop;
    bool waited = false;
    QTimer timer;
    timer.setSingleShot(true);
    // A server's Retry-After is a lower bound: a coarse timer could come early.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        waited = true;
        loop.quit();
    });
    timer.start(wait);
    loop.exec();
    return waited && !quitting();
}

void updater_download_worker::run_queue()
{
    // A GET runs a local event loop, in which a stop followed by a start can post this loop a
    // second time; the loop already under way goes on instead of a nested one.
    if (looping_) return;
    looping_ = true;
    struct loop_end {
        bool& flag;
        ~loop_end() { flag = false; }
    } end{looping_};

    while (running_ && !quitting()) {
        download_request request;
        if (!take(request)) {
            running_ = false;
            return;
        }
        switch (request.type) {
        case queue_file_type_t::remote_db_json:
        case queue_file_type_t::data_block:
        case queue_file_type_t::exe: break;
        default: continue;
        }

        auto result = fetch(request.resource, download_ceiling(request));
        if (!result) return;
        if (!*result) {
            Q_EMIT download_failure(request.resource, result->error().reply_error, request.type,
                                    request.tag, describe_transfer_error(result->error()));
            continue;
        }
        std::vector<std::uint8_t>& body = **result;
        switch (request.type) {
        case queue_file_type_t::remote_db_json:
            // A database may run to hundreds of megabytes: it is handed on, never copied.
            Q_EMIT remote_db_json_downloaded(std::make_shared<std::vector<std::uint8_t>>(std::move(body)),
                                             request.tag);
            break;
        case queue_file_type_t::data_block:
            Q_EMIT data_block_downloaded(request.id,
                                         std::make_shared<std::vector<std::uint8_t>>(std::move(body)),
                                         request.tag);
            break;
        case queue_file_type_t::exe: {
            // The signature travels with the executable, so the two can never come from different
            // requests. A missing one is reported as empty and refused by the receiver.
            std::vector<std::uint8_t> signature;
            auto signature_result = fetch(signature_resource(request.resource), max_signature_bytes);
            if (!signature_result) return;
            if (*signature_result) {
                signature = std::move(**signature_result);
            } else {
                MORVEK_LOG_WARNING("No signature for {}: {}", request.resource,
                                   describe_transfer_error(signature_result->error()));
            }
            Q_EMIT exe_downloaded(std::move(body), std::move(signature), request.tag);
            break;
        }
        }
    }
}

} // namespace morvek::core
