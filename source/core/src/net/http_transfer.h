#pragma once

#include "core/src/net/reply_ceiling.h"
#include "core/src/net/tls_roots.h"
#include "core/src/net/transfer_error.h"
#include "core/src/net/transfer_limits.h"
#include "core/src/net/transfer_options.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace morvek::core {

struct http_reply {
    int status = 0;
    std::vector<std::uint8_t> body;
};

using http_result = std::expected<http_reply, transfer_error>;

// One transfer's policy, apart from whoever drives its handle: the options it keeps, what it
// takes of the reply, the limits it must not break and what its end means for the caller.
class http_transfer {
public:
    using clock = std::chrono::steady_clock;

    // A handle with every option set, ready to be driven; or why none could be made (an option
    // libcurl refused, which is logged): such a transfer never opens a connection.
    static std::expected<std::unique_ptr<http_transfer>, transfer_error>
    open(const http_request& request, const transfer_limits& limits, const tls_roots& roots, clock::time_point now);

    ~http_transfer();
    http_transfer(const http_transfer&) = delete;
    http_transfer& operator=(const http_transfer&) = delete;

    CURL* easy() const noexcept { return easy_; }

    // A limit this transfer has broken, if any. The low-speed window starts again each time it
    // is passed.
    std::optional<transfer_error> broken_limit(clock::time_point now);
    // What the transfer came to, once libcurl has ended it with this result.
    http_result outcome(CURLcode code);
    // The error with the reply's status and Retry-After added to it.
    transfer_error with_reply_details(transfer_error error) const;

private:
    http_transfer(std::int64_t max_bytes, const transfer_limits& limits, clock::time_point now);

    option_result set_callbacks();
    // Bytes that arrived from the connection: the server's header lines, or what counts against
    // the framing allowance (the body with its framing, a proxy's answer to CONNECT).
    void arrived(std::size_t bytes, bool framing_or_body);
    // A proxy that answered CONNECT with anything but a success has refused the tunnel: the
    // transfer ends with the proxy's status as soon as that answer's status line is in, before
    // any body the proxy sends with it.
    void note_tunnel_refusal();
    void take_body(const char* data, std::size_t size);
    void hand_over_body();
    bool refuses_announced_length() const;

    // libcurl's callbacks, with the transfer as their data.
    static std::size_t on_body(char* data, std::size_t, std::size_t size, void* self);
    static std::size_t on_header(char* data, std::size_t, std::size_t size, void* self);
    static int on_debug(CURL*, curl_infotype type, char*, std::size_t size, void* self);
    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    reply_ceiling ceiling_;
    transfer_limits limits_;
    http_reply reply_;
    std::optional<std::chrono::seconds> retry_after_;
    // The answer under way came with a Content-Encoding: its length is not the body's.
    bool encoded_ = false;
    std::optional<std::int64_t> announced_length_;
    std::optional<transfer_error> breach_;
    // A CONNECT went out and the header lines that come now are the proxy's answer.
    bool tunnel_answer_due_ = false;
    std::int64_t received_framing_or_body_ = 0;
    clock::time_point last_receipt_;
    clock::time_point window_start_;
    std::int64_t window_body_bytes_ = 0;
};

} // namespace morvek::core
