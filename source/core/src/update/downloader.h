#pragma once

#include "core/src/net/transfer_error.h"
#include "core/src/net/transfer_limits.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace morvek::core {

class http_client;

// Why a GET failed: always the program's network error, with a reply error value (Qt's
// QNetworkReply::NetworkError values, and too_slow_reply_error for a crawl).
using download_error = transfer_error;

// A blocking HTTPS GET for worker threads: it runs a local event loop on the calling thread until
// the transfer is over, so that queued calls to the thread's objects are still delivered, and ends
// at once when the thread is told to quit.
class downloader {
public:
    static constexpr std::chrono::milliseconds default_stall_limit = transfer_limits::default_stall_limit;

    downloader(std::string user_agent, transfer_limits limits = {});
    ~downloader();
    downloader(const downloader&) = delete;
    downloader& operator=(const downloader&) = delete;

    // A body that announces or brings more than max_bytes is cut off at once and fails with
    // QNetworkReply::UnknownContentError; no more than that is ever held.
    std::expected<std::vector<std::uint8_t>, download_error> get(const std::string& url, std::int64_t max_bytes);

private:
    std::string user_agent_;
    transfer_limits limits_;
    // Made by the first GET, on the thread that runs the GETs; it keeps the connections open
    // between them.
    std::unique_ptr<http_client> client_;
};

} // namespace morvek::core
