#pragma once

#include "core/src/net/reply_ceiling.h"
#include "core/src/net/tls_roots.h"
#include "core/src/net/transfer_error.h"
#include "core/src/net/transfer_limits.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace morvek::core {

struct http_request {
    std::string url;
    std::string user_agent;
    // Further header lines ("Content-Type: ..."), sent as they are.
    std::vector<std::string> headers;
    // A POST of this body; a GET without.
    std::optional<std::string> post_body;
    std::int64_t max_bytes = 0;
};

struct http_reply {
    int status = 0;
    std::vector<std::uint8_t> body;
};

using http_result = std::expected<http_reply, transfer_error>;

// HTTPS transfers with libcurl, driven by the event loop of the thread that made the client: one
// at a time, each ending in one call of its completion, delivered from that event loop.
//
// libcurl rather than Qt's network access: Qt keeps what it has not parsed yet (a header line, a
// chunk-size line with its extension) without bound, so a reply whose framing never ends fills
// the memory before any ceiling of ours sees a byte. libcurl discards what it does not need and
// bounds header lines.
//
// Kept from Qt's behaviour: HTTPS only, the system's roots plus those of QUILMAR_CA_FILE,
// certificates and host names always checked, redirects followed to HTTPS only, gzip and deflate
// accepted. HTTP/1.1 only: HTTP/2 is off, for this and every other client of the program, so that
// no header block, settings or pings of a second framing layer need bounds of their own.
//
// An HTTP error status (400 and above) is a failed transfer, with its status and reply error.
class http_client : public QObject {
    Q_OBJECT

public:
    using completion = std::function<void(http_result)>;

    explicit http_client(transfer_limits limits = {}, QObject* parent = nullptr);
    ~http_client() override;
    http_client(const http_client&) = delete;
    http_client& operator=(const http_client&) = delete;

    // Starts a transfer; one under way is aborted first and never completes.
    void start(http_request request, completion done);
    // Ends the transfer under way, if any, without completing it.
    void abort();
    bool busy() const noexcept { return transfer_ != nullptr; }

private:
    struct transfer;

    static int on_socket(void* easy, int socket, int what, void* self, void* socket_data);
    static int on_curl_timer(void* multi, long timeout_ms, void* self);
    static void set_callbacks(transfer& t);
    void watch(int socket, int what);
    void act(int socket, int events);
    void check_limits();
    void collect_finished();
    void finish(http_result result);
    // Takes the transfer off libcurl and the timers, without a word to its receiver.
    std::unique_ptr<transfer> release();
    // Ends the transfer with the error, adding the reply's status and Retry-After to it.
    void fail(const transfer_error& error);

    transfer_limits limits_;
    tls_roots roots_;
    void* multi_ = nullptr;
    std::unique_ptr<QTimer> curl_timer_;
    std::unique_ptr<QTimer> limit_timer_;
    std::map<int, std::pair<QSocketNotifier*, QSocketNotifier*>> notifiers_;
    std::unique_ptr<transfer> transfer_;
    // Counts starts and aborts: a completion posted for an earlier transfer is dropped.
    std::uint64_t serial_ = 0;
};

} // namespace morvek::core
