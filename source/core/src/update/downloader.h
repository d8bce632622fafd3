#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

class QNetworkAccessManager;
class QThread;

namespace morvek::core {

// Why a GET failed: always the program's network error, with Qt's reply error value.
struct download_error {
    std::error_code code;
    int reply_error = 0;
    // The reply's HTTP status, 0 when none was received.
    int http_status = 0;
    // What the server asked for in a Retry-After header given in seconds, if anything.
    std::optional<std::chrono::seconds> retry_after;
};

// A blocking HTTPS GET for worker threads: it runs a local event loop on the calling thread until
// the reply is complete.
class downloader : public QObject {
    Q_OBJECT

public:
    // A transfer that receives nothing for this long has stalled and is given up.
    static constexpr std::chrono::milliseconds default_stall_limit{30'000};

    downloader(std::string user_agent, std::optional<QThread*> thread,
               std::chrono::milliseconds stall_limit = default_stall_limit);
    ~downloader() override;

    // A body that announces or brings more than max_bytes is cut off at once and fails with
    // QNetworkReply::UnknownContentError; no more than that is ever held.
    std::expected<std::vector<std::uint8_t>, download_error> get(const std::string& url, std::int64_t max_bytes);

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::string user_agent_;
    std::chrono::milliseconds stall_limit_;
};

} // namespace morvek::core
