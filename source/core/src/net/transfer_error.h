#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <system_error>

namespace morvek::core {

// Why a transfer failed: always the program's network error, with a reply error value. The values
// are those of Qt's QNetworkReply::NetworkError, which the callers, the logs and the update's
// messages have always carried; the program's own lie above them.
// What this side did to a transfer, when it was not the server or the connection that ended it: cut
// it short, or never started it. The log tells a body past its ceiling from framing past its
// allowance, though both carry the same reply error value.
enum class transfer_cut_t {
    none,
    body_ceiling,
    framing_allowance,
    // No connection was opened: libcurl could not make a handle for the transfer or refused one of
    // its options.
    never_started,
};

struct transfer_error {
    std::error_code code;
    int reply_error = 0;
    // The reply's HTTP status, 0 when none was received.
    int http_status = 0;
    // What the server asked for in a Retry-After header given in seconds, if anything.
    std::optional<std::chrono::seconds> retry_after;
    transfer_cut_t cut = transfer_cut_t::none;
    // The proxy's answer to CONNECT when it refused the tunnel, 0 otherwise: the request never
    // reached the server.
    int proxy_status = 0;
};

// Retry-After values are read up to this: far beyond any wait of the program, and small enough
// that any clock holds it in any unit.
inline constexpr std::chrono::seconds longest_retry_after{24 * 60 * 60};

// The wait a server asked for, between none and longest_retry_after, whoever counted it.
std::chrono::seconds bounded_retry_after(std::chrono::seconds asked);

// The server sent too little for too long: the low-speed limit cut the transfer off.
inline constexpr int too_slow_reply_error = 1001;

// A failure of this reply error value, for the log and the update's messages.
transfer_error make_transfer_error(int reply_error, int http_status = 0);
// A transfer this side cut short, with the reply error value the callers have always seen for it.
transfer_error make_cut_error(transfer_cut_t cut);
// A proxy that answered CONNECT with this status (not a success) instead of opening the tunnel.
transfer_error make_tunnel_refusal(int proxy_status);

// The reply error value of a libcurl result, as Qt reported the same failure.
int reply_error_of_curl(int curl_code);

// The reply error value of an HTTP error status (400 and above), as Qt has always reported it.
int reply_error_of_http_status(int status);

// Whether the reply's body was cut off at its ceiling, or its framing at its allowance.
bool cut_at_ceiling(const transfer_error& error);
bool cut_by_framing(const transfer_error& error);

// What failed, in words for the log and the messages the user sees: the proxy's refusal with its
// status, the server's HTTP status, or the reply error value ("error 1001 (the server is too
// slow)", "error 99").
std::string describe_transfer_error(const transfer_error& error);

} // namespace morvek::core
