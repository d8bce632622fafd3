#include "core/src/net/http_transfer.h"

#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <QNetworkReply>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <string_view>

namespace morvek::core {
namespace {

bool starts_with_no_case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char wanted, char seen) { return std::tolower(static_cast<unsigned char>(seen)) == wanted; });
}

std::string header_value(std::string_view line, std::size_t name_length)
{
    std::string value(line.substr(name_length));
    utils::trim(value);
    return value;
}

bool all_digits(std::string_view text)
{
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Only the delta-seconds form; a date or anything else counts as no request. A count too large
// for any integer is still a count of seconds, and is read as the longest.
std::optional<std::chrono::seconds> retry_after_seconds(std::string_view line)
{
    const std::string value = header_value(line, std::string_view("retry-after:").size());
    if (!all_digits(value)) return std::nullopt;
    auto seconds = std::chrono::seconds::zero().count();
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error != std::errc{}) seconds = std::chrono::seconds::max().count();
    return bounded_retry_after(std::chrono::seconds(seconds));
}

// The announced length of the body, if it is a plain number.
std::optional<std::int64_t> content_length(std::string_view line)
{
    const std::string value = header_value(line, std::string_view("content-length:").size());
    std::int64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<std::int64_t>::max();
    if (error != std::errc{} || end != value.data() + value.size() || length < 0) return std::nullopt;
    return length;
}

// An answer libcurl goes past on its own: an interim one, or a redirect it follows.
bool passed_over(long status) { return status < 200 || (status >= 300 && status < 400); }

} // namespace

http_transfer::http_transfer(std::int64_t max_bytes, const transfer_limits& limits, clock::time_point now)
    : ceiling_(max_bytes)
    , limits_(limits)
    , last_receipt_(now)
    , window_start_(now)
{
}

http_transfer::~http_transfer()
{
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (headers_ != nullptr) curl_slist_free_all(headers_);
}

std::expected<std::unique_ptr<http_transfer>, transfer_error>
http_transfer::open(const http_request& request, const transfer_limits& limits, const tls_roots& roots,
                    clock::time_point now)
{
    std::unique_ptr<http_transfer> transfer(new http_transfer(request.max_bytes, limits, now));
    transfer->easy_ = curl_easy_init();
    if (transfer->easy_ == nullptr) {
        MORVEK_LOG_WARNING("The transfer was not started: libcurl could not make a handle");
        return std::unexpected(make_cut_error(transfer_cut_t::never_started));
    }
    const option_result set = first_refusal({
        apply_transfer_options(transfer->easy_, request, transfer->headers_),
        roots.apply_to(transfer->easy_),
        transfer->set_callbacks(),
    });
    if (!set) {
        MORVEK_LOG_WARNING("The transfer was not started: libcurl refused the option {} ({})", set.error().name,
                           curl_easy_strerror(set.error().code));
        return std::unexpected(make_cut_error(transfer_cut_t::never_started));
    }
    return transfer;
}

option_result http_transfer::set_callbacks()
{
    return first_refusal({
        MORVEK_CURL_SET(easy_, CURLOPT_WRITEFUNCTION, &http_transfer::on_body),
        MORVEK_CURL_SET(easy_, CURLOPT_WRITEDATA, this),
        MORVEK_CURL_SET(easy_, CURLOPT_HEADERFUNCTION, &http_transfer::on_header),
        MORVEK_CURL_SET(easy_, CURLOPT_HEADERDATA, this),
        // Nothing is printed: the debug callback takes the place of libcurl's own output.
        MORVEK_CURL_SET(easy_, CURLOPT_VERBOSE, 1L),
        MORVEK_CURL_SET(easy_, CURLOPT_DEBUGFUNCTION, &http_transfer::on_debug),
        MORVEK_CURL_SET(easy_, CURLOPT_DEBUGDATA, this),
        MORVEK_CURL_SET(easy_, CURLOPT_NOPROGRESS, 0L),
        MORVEK_CURL_SET(easy_, CURLOPT_XFERINFOFUNCTION, &http_transfer::on_progress),
        MORVEK_CURL_SET(easy_, CURLOPT_XFERINFODATA, this),
    });
}

void http_transfer::note_tunnel_refusal()
{
    if (breach_) return;
    long proxy_status = 0;
    curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
    if (proxy_status == 0 || proxy_status / 100 == 2) return;
    breach_ = make_tunnel_refusal(static_cast<int>(proxy_status));
    MORVEK_LOG_WARNING("The request did not reach the server: {}", describe_transfer_error(*breach_));
}

std::optional<transfer_error> http_transfer::broken_limit(clock::time_point now)
{
    note_tunnel_refusal();
    if (breach_) return breach_;
    if (ceiling_.refuses_framing(received_framing_or_body_, static_cast<std::int64_t>(reply_.body.size()))) {
        breach_ = make_cut_error(transfer_cut_t::framing_allowance);
    } else if (now - last_receipt_ > limits_.stall_limit) {
        breach_ = make_transfer_error(QNetworkReply::TimeoutError);
    } else if (const auto window = now - window_start_; window >= limits_.low_speed_window) {
        // Only the body is progress: framing or headers that keep coming bring nothing to wait for.
        const auto window_ms = std::chrono::duration_cast<std::chrono::milliseconds>(window).count();
        if (window_body_bytes_ * 1000 < limits_.low_speed_floor * window_ms) {
            breach_ = make_transfer_error(too_slow_reply_error);
        }
        window_start_ = now;
        window_body_bytes_ = 0;
    }
    return breach_;
}

http_result http_transfer::outcome(CURLcode code)
{
    note_tunnel_refusal();
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    reply_.status = static_cast<int>(status);
    if (code == CURLE_OK && status < 400) {
        hand_over_body();
        return std::move(reply_);
    }
    if (breach_) return std::unexpected(with_reply_details(*breach_));
    return std::unexpected(with_reply_details(make_transfer_error(
        code == CURLE_OK ? reply_error_of_http_status(static_cast<int>(status)) : reply_error_of_curl(code))));
}

transfer_error http_transfer::with_reply_details(transfer_error error) const
{
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    error.http_status = static_cast<int>(status);
    error.retry_after = retry_after_;
    return error;
}

void http_transfer::arrived(std::size_t bytes, bool framing_or_body)
{
    last_receipt_ = clock::now();
    if (framing_or_body) received_framing_or_body_ += static_cast<std::int64_t>(bytes);
}

bool http_transfer::refuses_announced_length() const
{
    // An encoded body's length is not the body's: the decoded bytes are held to the ceiling as
    // they come.
    return !encoded_ && announced_length_ && ceiling_.refuses_announced(*announced_length_);
}

void http_transfer::take_body(const char* data, std::size_t size)
{
    auto& body = reply_.body;
    // A body of a known length goes into one buffer of that size, never past the ceiling.
    if (body.empty() && !encoded_ && announced_length_ && !refuses_announced_length()) {
        body.reserve(static_cast<std::size_t>(*announced_length_));
    }
    body.insert(body.end(), data, data + size);
    window_body_bytes_ += static_cast<std::int64_t>(size);
}

void http_transfer::hand_over_body()
{
    // A body of unknown length grew its buffer as it came, to up to twice what it holds; the
    // caller keeps the body (a patch database of hundreds of megabytes while it is read), and what
    // lies past its end would stay with it. An eighth is not worth the copy.
    auto& body = reply_.body;
    if (body.capacity() - body.size() > body.size() / 8) body.shrink_to_fit();
}

// Gets the body as the caller will have it: without its framing, and decoded. So the ceiling
// counts decoded bytes, and a bomb is cut as soon as what it gives passes the ceiling.
std::size_t http_transfer::on_body(char* data, std::size_t, std::size_t size, void* self)
{
    auto& t = *static_cast<http_transfer*>(self);
    if (t.ceiling_.refuses_body(static_cast<std::int64_t>(t.reply_.body.size() + size))) {
        t.breach_ = make_cut_error(transfer_cut_t::body_ceiling);
        return 0;
    }
    t.take_body(data, size);
    return size;
}

std::size_t http_transfer::on_header(char* data, std::size_t, std::size_t size, void* self)
{
    auto& t = *static_cast<http_transfer*>(self);
    const std::string_view line(data, size);
    // Each answer of a redirect chain starts anew.
    if (line.starts_with("HTTP/")) {
        t.retry_after_.reset();
        t.announced_length_.reset();
        t.encoded_ = false;
    } else if (starts_with_no_case(line, "retry-after:")) {
        t.retry_after_ = retry_after_seconds(line);
    } else if (starts_with_no_case(line, "content-length:")) {
        t.announced_length_ = content_length(line);
    } else if (starts_with_no_case(line, "content-encoding:")) {
        t.encoded_ = header_value(line, std::string_view("content-encoding:").size()) != "identity";
    } else if (line == "\r\n" || line == "\n") {
        // The headers are over: a length above the ceiling fails now, before any of the body.
        long status = 0;
        curl_easy_getinfo(t.easy_, CURLINFO_RESPONSE_CODE, &status);
        if (!passed_over(status) && t.refuses_announced_length()) {
            t.breach_ = make_cut_error(transfer_cut_t::body_ceiling);
            return 0;
        }
    }
    return size;
}

// What the framing allowance bounds is what the connection brought beside the body: chunk-size
// lines with their extensions, and an encoded body as it came. No documented callback sees those
// bytes: the write callback gets the body with its framing taken off and decoded, the header
// callback only header lines, and the progress callback's count is of body bytes without the
// chunk framing. The debug stream's incoming data (CURLINFO_DATA_IN) is what was read from the
// connection, before libcurl takes the framing off and drops it; so the limits count it there.
// A proxy's answer to CONNECT is no reply of the server's, and counts as framing all of it: its
// header lines come on the debug stream after the CONNECT went out on it, and before the request.
int http_transfer::on_debug(CURL*, curl_infotype type, char* data, std::size_t size, void* self)
{
    auto& t = *static_cast<http_transfer*>(self);
    if (type == CURLINFO_HEADER_OUT) t.tunnel_answer_due_ = std::string_view(data, size).starts_with("CONNECT ");
    if (type == CURLINFO_HEADER_IN) t.arrived(size, t.tunnel_answer_due_);
    if (type == CURLINFO_DATA_IN) t.arrived(size, true);
    return 0;
}

// Called as data moves, so that framing without end is cut off at once, not at the next check;
// libcurl calls it too for each byte of a proxy's answer to CONNECT, which it reads one at a time.
int http_transfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<http_transfer*>(self);
    return t.broken_limit(clock::now()) ? 1 : 0;
}

} // namespace morvek::core
