#include "core/src/net/http_client.h"

#include "core/src/net/curl_library.h"
#include "utils/src/text.h"

#include <curl/curl.h>

#include <QMetaObject>
#include <QNetworkReply>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace morvek::core {
namespace {

using clock = std::chrono::steady_clock;

// Redirects Qt followed at most.
constexpr long max_redirects = 50;

CURLM* as_multi(void* multi) { return static_cast<CURLM*>(multi); }

bool starts_with_no_case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char wanted, char seen) { return std::tolower(static_cast<unsigned char>(seen)) == wanted; });
}

// Only the delta-seconds form; a date or anything else counts as no request.
std::optional<std::chrono::seconds> retry_after_seconds(std::string_view header_value)
{
    std::string value(header_value);
    utils::trim(value);
    long long seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error != std::errc{} || end != value.data() + value.size() || seconds < 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

int reply_error_of_curl(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT: return QNetworkReply::ConnectionRefusedError;
    case CURLE_COULDNT_RESOLVE_HOST: return QNetworkReply::HostNotFoundError;
    case CURLE_OPERATION_TIMEDOUT: return QNetworkReply::TimeoutError;
    case CURLE_ABORTED_BY_CALLBACK: return QNetworkReply::OperationCanceledError;
    case CURLE_FILESIZE_EXCEEDED: return QNetworkReply::UnknownContentError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return QNetworkReply::SslHandshakeFailedError;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return QNetworkReply::RemoteHostClosedError;
    case CURLE_TOO_MANY_REDIRECTS: return QNetworkReply::TooManyRedirectsError;
    case CURLE_UNSUPPORTED_PROTOCOL: return QNetworkReply::ProtocolUnknownError;
    // A header line past libcurl's bound ends here too.
    case CURLE_OUT_OF_MEMORY:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return QNetworkReply::ProtocolFailure;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

// How often the limits are looked at while a transfer is quiet: often enough that a stall or a
// crawl ends close to its limit, rarely enough to cost nothing.
std::chrono::milliseconds limit_check_interval(const transfer_limits& limits)
{
    const auto shortest = std::min(limits.stall_limit, limits.low_speed_window);
    return std::clamp(shortest / 8, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
}

} // namespace

// One transfer under way: its curl handle and what it has received so far.
struct http_client::transfer {
    transfer(std::int64_t max_bytes, completion done_with, const transfer_limits& limits_of_client,
             clock::time_point now)
        : ceiling(max_bytes)
        , limits(&limits_of_client)
        , done(std::move(done_with))
        , last_receipt(now)
        , window_start(now)
    {
    }

    ~transfer()
    {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (headers != nullptr) curl_slist_free_all(headers);
    }

    transfer(const transfer&) = delete;
    transfer& operator=(const transfer&) = delete;

    // Bytes that arrived for the reply: header lines, and after them the body with its framing.
    void received(std::size_t bytes)
    {
        last_receipt = clock::now();
        window_bytes += static_cast<std::int64_t>(bytes);
    }

    // A limit this transfer has broken, if any. The low-speed window starts again each time it
    // is passed.
    std::optional<transfer_error> broken_limit(clock::time_point now)
    {
        if (breach) return breach;
        if (ceiling.refuses_framing(received_after_headers, static_cast<std::int64_t>(reply.body.size()))) {
            breach = make_transfer_error(QNetworkReply::UnknownContentError);
        } else if (now - last_receipt > limits->stall_limit) {
            breach = make_transfer_error(QNetworkReply::TimeoutError);
        } else if (const auto window = now - window_start; window >= limits->low_speed_window) {
            const auto window_ms = std::chrono::duration_cast<std::chrono::milliseconds>(window).count();
            if (window_bytes * 1000 < limits->low_speed_floor * window_ms) {
                breach = make_transfer_error(too_slow_reply_error);
            }
            window_start = now;
            window_bytes = 0;
        }
        return breach;
    }

    // libcurl's callbacks, with the transfer as their data.
    static std::size_t on_body(char* data, std::size_t, std::size_t size, void* self);
    static std::size_t on_header(char* data, std::size_t, std::size_t size, void* self);
    static int on_debug(CURL*, curl_infotype type, char*, std::size_t size, void* self);
    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    reply_ceiling ceiling;
    const transfer_limits* limits;
    completion done;
    http_reply reply;
    std::optional<std::chrono::seconds> retry_after;
    std::optional<transfer_error> breach;
    std::int64_t received_after_headers = 0;
    clock::time_point last_receipt;
    clock::time_point window_start;
    std::int64_t window_bytes = 0;
};

std::size_t http_client::transfer::on_body(char* data, std::size_t, std::size_t size, void* self)
{
    auto& t = *static_cast<transfer*>(self);
    auto& body = t.reply.body;
    if (t.ceiling.refuses_body(static_cast<std::int64_t>(body.size() + size))) {
        t.breach = make_transfer_error(QNetworkReply::UnknownContentError);
        return 0;
    }
    if (body.empty()) {
        // A body of a known length goes into one buffer of that size, never past the ceiling.
        curl_off_t length = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0 && !t.ceiling.refuses_announced(length)) body.reserve(static_cast<std::size_t>(length));
    }
    body.insert(body.end(), data, data + size);
    return size;
}

std::size_t http_client::transfer::on_header(char* data, std::size_t, std::size_t size, void* self)
{
    auto& t = *static_cast<transfer*>(self);
    const std::string_view line(data, size);
    // Each answer of a redirect chain starts anew.
    if (line.starts_with("HTTP/")) t.retry_after.reset();
    if (starts_with_no_case(line, "retry-after:")) t.retry_after = retry_after_seconds(line.substr(12));
    return size;
}

// The debug stream is the only place that shows what arrives beside the body (header lines, chunk
// framing) before libcurl drops it; the limits count it.
int http_client::transfer::on_debug(CURL*, curl_infotype type, char*, std::size_t size, void* self)
{
    auto& t = *static_cast<transfer*>(self);
    if (type == CURLINFO_HEADER_IN) t.received(size);
    if (type == CURLINFO_DATA_IN) {
        t.received(size);
        t.received_after_headers += static_cast<std::int64_t>(size);
    }
    return 0;
}

// Called as data moves, so that framing without end is cut off at once, not at the next check.
int http_client::transfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<transfer*>(self);
    return t.broken_limit(clock::now()) ? 1 : 0;
}

namespace {

void set_request(CURL* easy, const http_request& request, curl_slist*& headers)
{
    // Written as QUrl writes it in tolerant mode, as the requests have always gone out.
    const QByteArray url = QUrl(QString::fromStdString(request.url), QUrl::TolerantMode).toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
    for (const auto& line : request.headers) headers = curl_slist_append(headers, line.c_str());
    if (request.post_body) {
        // The whole form goes with the request; no interim answer is awaited.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.post_body->c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
}

void set_protocol(CURL* easy)
{
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // No proxy from the environment: the program never used one.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
}

} // namespace

void http_client::set_callbacks(transfer& t)
{
    CURL* easy = t.easy;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &transfer::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &transfer::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &transfer::on_debug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &transfer::on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
}

http_client::http_client(transfer_limits limits, QObject* parent)
    : QObject(parent)
    , limits_(limits)
    , curl_timer_(std::make_unique<QTimer>())
    , limit_timer_(std::make_unique<QTimer>())
{
    ensure_curl_initialised();
    multi_ = curl_multi_init();
    curl_multi_setopt(as_multi(multi_), CURLMOPT_SOCKETFUNCTION, &http_client::on_socket);
    curl_multi_setopt(as_multi(multi_), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(as_multi(multi_), CURLMOPT_TIMERFUNCTION, &http_client::on_curl_timer);
    curl_multi_setopt(as_multi(multi_), CURLMOPT_TIMERDATA, this);

    curl_timer_->setSingleShot(true);
    connect(curl_timer_.get(), &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    limit_timer_->setInterval(limit_check_interval(limits_));
    connect(limit_timer_.get(), &QTimer::timeout, this, &http_client::check_limits);
}

http_client::~http_client()
{
    abort();
    curl_multi_cleanup(as_multi(multi_));
    for (auto& [socket, pair] : notifiers_) {
        delete pair.first;
        delete pair.second;
    }
}

void http_client::start(http_request request, completion done)
{
    abort();
    auto next = std::make_unique<transfer>(request.max_bytes, std::move(done), limits_, clock::now());
    next->easy = curl_easy_init();
    set_protocol(next->easy);
    roots_.apply_to(next->easy);
    set_request(next->easy, request, next->headers);
    set_callbacks(*next);

    transfer_ = std::move(next);
    limit_timer_->start();
    curl_multi_add_handle(as_multi(multi_), transfer_->easy);
}

void http_client::abort()
{
    ++serial_;
    if (transfer_) release();
}

std::unique_ptr<http_client::transfer> http_client::release()
{
    auto ended = std::move(transfer_);
    limit_timer_->stop();
    curl_multi_remove_handle(as_multi(multi_), ended->easy);
    curl_timer_->stop();
    return ended;
}

int http_client::on_socket(void*, int socket, int what, void* self, void*)
{
    static_cast<http_client*>(self)->watch(socket, what);
    return 0;
}

int http_client::on_curl_timer(void*, long timeout_ms, void* self)
{
    auto& client = *static_cast<http_client*>(self);
    // Never acted on here: libcurl must not be called back into from its own callback.
    if (timeout_ms < 0) {
        client.curl_timer_->stop();
    } else {
        client.curl_timer_->start(static_cast<int>(std::min<long>(timeout_ms, 60'000)));
    }
    return 0;
}

void http_client::watch(int socket, int what)
{
    auto found = notifiers_.find(socket);
    if (what == CURL_POLL_REMOVE) {
        if (found == notifiers_.end()) return;
        // Possibly called from the notifier's own signal: it goes once that is over.
        for (QSocketNotifier* notifier : {found->second.first, found->second.second}) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        notifiers_.erase(found);
        return;
    }
    if (found == notifiers_.end()) {
        auto* read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        auto* write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(read, &QSocketNotifier::activated, this, [this, socket] { act(socket, CURL_CSELECT_IN); });
        connect(write, &QSocketNotifier::activated, this, [this, socket] { act(socket, CURL_CSELECT_OUT); });
        found = notifiers_.emplace(socket, std::make_pair(read, write)).first;
    }
    found->second.first->setEnabled((what & CURL_POLL_IN) != 0);
    found->second.second->setEnabled((what & CURL_POLL_OUT) != 0);
}

void http_client::act(int socket, int events)
{
    int running = 0;
    curl_multi_socket_action(as_multi(multi_), socket, events, &running);
    collect_finished();
}

void http_client::check_limits()
{
    if (!transfer_) return;
    if (auto broken = transfer_->broken_limit(clock::now())) fail(*broken);
}

void http_client::collect_finished()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(as_multi(multi_), &left)) {
        if (message->msg != CURLMSG_DONE || !transfer_ || message->easy_handle != transfer_->easy) continue;
        const CURLcode code = message->data.result;
        transfer& t = *transfer_;
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        t.reply.status = static_cast<int>(status);
        if (code == CURLE_OK && status < 400) {
            finish(std::move(t.reply));
        } else {
            fail(t.breach ? *t.breach
                             : make_transfer_error(code == CURLE_OK ? reply_error_of_http_status(static_cast<int>(status))
                                                                    : reply_error_of_curl(code)));
        }
        return;
    }
}

void http_client::fail(const transfer_error& error)
{
    transfer_error cut = error;
    long status = 0;
    curl_easy_getinfo(transfer_->easy, CURLINFO_RESPONSE_CODE, &status);
    cut.http_status = static_cast<int>(status);
    cut.retry_after = transfer_->retry_after;
    finish(std::unexpected(std::move(cut)));
}

void http_client::finish(http_result result)
{
    const auto ended = release();
    // Delivered from the event loop, never from inside libcurl or a socket notifier's signal: the
    // receiver may start the next transfer, abort, or run an event loop of its own.
    auto delivered = std::make_shared<http_result>(std::move(result));
    QMetaObject::invokeMethod(
        this,
        [this, serial = serial_, done = std::move(ended->done), delivered] {
            if (serial == serial_) done(std::move(*delivered));
        },
        Qt::QueuedConnection);
}

} // namespace morvek::core
