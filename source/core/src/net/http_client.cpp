#include "core/src/net/http_client.h"

#include "core/src/net/curl_multi_driver.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

namespace morvek::core {
namespace {

using clock = http_transfer::clock;

// How often the limits are looked at while a transfer is quiet: often enough that a stall or a
// crawl ends close to its limit, rarely enough to cost nothing.
std::chrono::milliseconds limit_check_interval(const transfer_limits& limits)
{
    const auto shortest = std::min(limits.stall_limit, limits.low_speed_window);
    return std::clamp(shortest / 8, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
}

} // namespace

http_client::http_client(transfer_limits limits, QObject* parent)
    : QObject(parent)
    , limits_(limits)
    , driver_(new curl_multi_driver(this))
    , limit_timer_(new QTimer(this))
{
    limit_timer_->setInterval(limit_check_interval(limits_));
    connect(limit_timer_, &QTimer::timeout, this, &http_client::check_limits);
}

// The transfer lets go of its handle before the driver, a child, goes with the client.
http_client::~http_client() { abort(); }

void http_client::start(http_request request, completion done)
{
    abort();
    auto opened = http_transfer::open(request, limits_, roots_, clock::now());
    if (!opened) {
        deliver(std::move(done), std::unexpected(std::move(opened.error())));
        return;
    }
    auto* easy = (*opened)->easy();
    if (!driver_->add(easy, [this](int code) { finish(transfer_->outcome(static_cast<CURLcode>(code))); })) {
        deliver(std::move(done), std::unexpected(make_transfer_error(QNetworkReply::UnknownNetworkError)));
        return;
    }
    transfer_ = std::move(*opened);
    done_ = std::move(done);
    limit_timer_->start();
}

void http_client::abort()
{
    ++serial_;
    if (transfer_) release();
}

void http_client::release()
{
    limit_timer_->stop();
    driver_->remove(transfer_->easy());
    transfer_.reset();
}

void http_client::check_limits()
{
    if (!transfer_) return;
    if (auto broken = transfer_->broken_limit(clock::now())) {
        finish(std::unexpected(transfer_->with_reply_details(*broken)));
    }
}

void http_client::finish(http_result result)
{
    release();
    deliver(std::move(done_), std::move(result));
}

void http_client::deliver(completion done, http_result result)
{
    auto delivered = std::make_shared<http_result>(std::move(result));
    QMetaObject::invokeMethod(
        this,
        [this, serial = serial_, done = std::move(done), delivered] {
            if (serial == serial_) done(std::move(*delivered));
        },
        Qt::QueuedConnection);
}

} // namespace morvek::core
