#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <system_error>

namespace morvek::core {

// Why a transfer failed: always the program's network error, with a reply error value. The values
// are those of Qt's QNetworkReply::NetworkError, which the callers, the logs and the update's
// messages have always carried; the program's own lie above them.
struct transfer_error {
    std::error_code code;
    int reply_error = 0;
    // The reply's HTTP status, 0 when none was received.
    int http_status = 0;
    // What the server asked for in a Retry-After header given in seconds, if anything.
    std::optional<std::chrono::seconds> retry_after;
};

// The server sent too little for too long: the low-speed limit cut the transfer off.
inline constexpr int too_slow_reply_error = 1001;

// A failure of this reply error value, for the log and the update's messages.
transfer_error make_transfer_error(int reply_error, int http_status = 0);

// The reply error value of an HTTP error status (400 and above), as Qt has always reported it.
int reply_error_of_http_status(int status);

// Whether the reply was cut off at its ceiling. An HTTP error status without a value of its own
// (429, say) carries the same reply error value; the status tells the two apart.
bool cut_at_ceiling(const transfer_error& error);

// What a reply error value means, for messages: "the server is too slow" for the low-speed
// limit; empty for the values that only the number tells.
std::string describe_reply_error(int reply_error);

} // namespace morvek::core
