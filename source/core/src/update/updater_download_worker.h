#pragma once

#include "core/src/update/download_request.h"
#include "core/src/update/download_retry.h"
#include "core/src/update/downloader.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QThread;

namespace morvek::core {

// Serves the shared download queue on a thread of its own: takes one request at a time, fetches
// it (retrying network errors after a wait) and reports the result by a signal. Every result
// carries the tag of the request it answers.
class updater_download_worker : public QObject {
    Q_OBJECT

public:
    updater_download_worker(QThread* thread, std::string patch_url, std::string user_agent,
                            std::shared_ptr<std::mutex> mutex, std::shared_ptr<download_queue> queue,
                            QObject* parent = nullptr, transfer_limits limits = {},
                            download_retry retry = {});
    ~updater_download_worker() override;

    void start();
    void stop();

Q_SIGNALS:
    // errorcode is Qt's reply error value; reason says what failed in words (a proxy that refused
    // the tunnel, the server's HTTP status, or the error value).
    void download_failure(std::string resource, int errorcode, morvek::core::queue_file_type_t file_type,
                          std::uint64_t tag, std::string reason);
    void remote_db_json_downloaded(morvek::core::shared_bytes jsondata, std::uint64_t tag);
    void data_block_downloaded(std::string id, morvek::core::shared_bytes data, std::uint64_t tag);
    // The signature is empty when none could be fetched; the receiver decides what that means.
    void exe_downloaded(std::vector<uint8_t> data, std::vector<uint8_t> signature, std::uint64_t tag);

private:
    void run_queue();
    bool take(download_request& request);
    // Empty when the thread is being ended: nothing is reported then.
    std::optional<std::expected<std::vector<std::uint8_t>, download_error>> fetch(
        const std::string& resource, std::int64_t max_bytes);
    bool quitting() const;
    // False when the thread was asked to end before the wait was over.
    bool wait_before_retry(std::chrono::milliseconds wait);

    std::string patch_url_;
    std::unique_ptr<downloader> downloader_;
    std::shared_ptr<download_queue> queue_;
    std::shared_ptr<std::mutex> mutex_;
    download_retry retry_;
    bool running_ = false;
    bool looping_ = false;
};

} // namespace morvek::core
