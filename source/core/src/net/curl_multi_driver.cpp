/*
 * Runs libcurl's multi interface from a Qt event loop. libcurl names the sockets to watch and its
 * next timeout through two static callbacks; watch keeps a read and a write notifier per socket,
 * and on_curl_timer arms one single-shot timer. Every wake goes through act, which hands the event
 * to libcurl and then collects finished transfers, removing each before its end callback runs.
 */
#include "core/src/net/curl_multi_driver.h"

#include "core/src/net/curl_library.h"
#include "platform/src/descriptor.h"

#include <curl/curl.h>

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

namespace morvek::core {
namespace {

// libcurl asks for timeouts of any length; a timer this long wakes it at worst a little early.
constexpr long longest_curl_timeout_ms = 60'000;

CURLM* as_multi(void* multi) { return static_cast<CURLM*>(multi); }

} // namespace

curl_multi_driver::curl_multi_driver(QObject* parent)
    : QObject(parent)
    , curl_timer_(new QTimer(this))
{
    ensure_curl_initialised();
    // The socket pair that wakes a multi handle is opened inheritable, with no option to ask
    // otherwise.
    platform::close_on_exec_what_opens([this] { multi_ = curl_multi_init(); });
    curl_multi_setopt(as_multi(multi_), CURLMOPT_SOCKETFUNCTION, &curl_multi_driver::on_socket);
    curl_multi_setopt(as_multi(multi_), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(as_multi(multi_), CURLMOPT_TIMERFUNCTION, &curl_multi_driver::on_curl_timer);
    curl_multi_setopt(as_multi(multi_), CURLMOPT_TIMERDATA, this);
    curl_timer_->setSingleShot(true);
    // Expiry tells libcurl its timeout passed, with no socket and no events.
    connect(curl_timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

curl_multi_driver::~curl_multi_driver()
{
    while (!handles_.empty()) remove(handles_.begin()->first);
    curl_multi_cleanup(as_multi(multi_));
    // Notifiers still in the map are deleted directly.
    for (auto& [socket, pair] : notifiers_) {
        delete pair.first;
        delete pair.second;
    }
}

bool curl_multi_driver::add(void* easy, end_callback on_end)
{
    // A failed curl_multi_init leaves multi_ null and every add fails; on failure nothing is
    // stored, so the callback never runs.
    if (multi_ == nullptr || curl_multi_add_handle(as_multi(multi_), easy) != CURLM_OK) return false;
    handles_[easy] = std::move(on_end);
    return true;
}

void curl_multi_driver::remove(void* easy)
{
    // Erasing first makes a second removal, or one of an unknown handle, do nothing.
    if (handles_.erase(easy) == 0) return;
    curl_multi_remove_handle(as_multi(multi_), easy);
    if (handles_.empty()) curl_timer_->stop();
}

int curl_multi_driver::on_socket(void*, int socket, int what, void* self, void*)
{
    static_cast<curl_multi_driver*>(self)->watch(socket, what);
    return 0;
}

int curl_multi_driver::on_curl_timer(void*, long timeout_ms, void* self)
{
    auto& driver = *static_cast<curl_multi_driver*>(self);
    // Never acted on here: libcurl must not be called back into from its own callback.
    if (timeout_ms < 0) {
        driver.curl_timer_->stop();
    } else {
        // A request of 120000 ms arms 60000 ms; 0 fires on the next pass of the event loop.
        driver.curl_timer_->start(static_cast<int>(std::min(timeout_ms, longest_curl_timeout_ms)));
    }
    return 0;
}

void curl_multi_driver::watch(int socket, int what)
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
    // what = CURL_POLL_IN enables only the reader; CURL_POLL_INOUT enables both.
    found->second.first->setEnabled((what & CURL_POLL_IN) != 0);
    found->second.second->setEnabled((what & CURL_POLL_OUT) != 0);
}

void curl_multi_driver::act(int socket, int events)
{
    int running = 0;
    // The running count is not used: ends are found through collect_finished.
    curl_multi_socket_action(as_multi(multi_), socket, events, &running);
    collect_finished();
}

void curl_multi_driver::collect_finished()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(as_multi(multi_), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        void* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        const auto found = handles_.find(easy);
        // A handle already removed, for example by an earlier callback, is skipped.
        if (found == handles_.end()) continue;
        // Moved out before remove erases the entry, and the handle is removed before the call, so
        // the callback may add or remove handles.
        end_callback on_end = std::move(found->second);
        remove(easy);
        on_end(static_cast<int>(code));
    }
}

} // namespace morvek::core
