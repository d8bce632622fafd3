#pragma once

#include <QObject>

#include <functional>
#include <map>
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
    // Told the handle's libcurl result (a CURLcode), from the event loop once libcurl has let go:
    // the handle is no longer driven. It may call the driver back (removing its own handle again
    // does nothing, adding one starts it), but must not delete it.
    using end_callback = std::function<void(int curl_code)>;

    explicit curl_multi_driver(QObject* parent = nullptr);
    ~curl_multi_driver() override;
    curl_multi_driver(const curl_multi_driver&) = delete;
    curl_multi_driver& operator=(const curl_multi_driver&) = delete;

    // Starts driving the handle; false (and nothing started) if libcurl refused it.
    bool add(void* easy, end_callback on_end);
    // Stops driving the handle, without a word to its callback.
    void remove(void* easy);

private:
    static int on_socket(void* easy, int socket, int what, void* self, void* socket_data);
    static int on_curl_timer(void* multi, long timeout_ms, void* self);
    void watch(int socket, int what);
    void act(int socket, int events);
    void collect_finished();

    void* multi_ = nullptr;
    // A child, as the socket notifiers are: it lives on the driver's thread.
    QTimer* curl_timer_;
    std::map<int, std::pair<QSocketNotifier*, QSocketNotifier*>> notifiers_;
    std::map<void*, end_callback> handles_;
};

} // namespace morvek::core
