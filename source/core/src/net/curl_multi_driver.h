#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class QSocketNotifier;
class QTimer;

namespace morvek::core {

// Drives curl easy handles with libcurl's multi interface from the Qt event loop of the thread
// that made it: libcurl names the sockets and the timeout it waits for, Qt's notifiers and a timer
// wake it. It knows nothing of what a transfer is for; each handle's end goes to its callback.
class curl_multi_driver : public QObject {
    Q_OBJECT

public:
    // The handle's libcurl result (a CURLcode). Called from the event loop, inside the driver:
    // the handle is no longer driven, and the callback must not call the driver back.
    using ended = std::function<void(int curl_code)>;

    explicit curl_multi_driver(QObject* parent = nullptr);
    ~curl_multi_driver() override;
    curl_multi_driver(const curl_multi_driver&) = delete;
    curl_multi_driver& operator=(const curl_multi_driver&) = delete;

    // Starts driving the handle; false (and nothing started) if libcurl refused it.
    bool add(void* easy, ended on_end);
    // Stops driving the handle, without a word to its callback.
    void remove(void* easy);

private:
    static int on_socket(void* easy, int socket, int what, void* self, void* socket_data);
    static int on_curl_timer(void* multi, long timeout_ms, void* self);
    void watch(int socket, int what);
    void act(int socket, int events);
    void collect_finished();

    void* multi_ = nullptr;
    std::unique_ptr<QTimer> curl_timer_;
    std::map<int, std::pair<QSocketNotifier*, QSocketNotifier*>> notifiers_;
    std::map<void*, ended> handles_;
};

} // namespace morvek::core
