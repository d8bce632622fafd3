#pragma once

#include "core/src/net/http_transfer.h"
#include "core/src/net/tls_roots.h"
#include "core/src/net/transfer_limits.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace morvek::core {

class curl_multi_driver;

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
// accepted, the proxy the environment names. HTTP/1.1 only: HTTP/2 is off, for this and every
// other client of the program, so that no header block, settings or pings of a second framing
// layer need bounds of their own.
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
    void check_limits();
    void finish(http_result result);
    // Takes the transfer off the driver and the limit timer, without a word to its receiver.
    void release();
    // Delivered from the event loop, never from inside libcurl or a socket notifier's signal: the
    // receiver may start the next transfer, abort, or run an event loop of its own.
    void deliver(completion done, http_result result);

    transfer_limits limits_;
    tls_roots roots_;
    // Children of the client, so that they live on its thread, and follow it to another.
    curl_multi_driver* driver_;
    QTimer* limit_timer_;
    std::unique_ptr<http_transfer> transfer_;
    completion done_;
    // Counts starts and aborts: a completion posted for an earlier transfer is dropped.
    std::uint64_t serial_ = 0;
};

} // namespace morvek::core
