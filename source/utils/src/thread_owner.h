#pragma once

#include <QObject>
#include <QThread>

#include <utility>

namespace morvek::utils {

// A worker object on a thread of its own, with the thread's stop, owned as one: whatever the
// worker is doing, the owner's end stops it, ends the thread and deletes the worker.
//
// The worker is made with the thread as its first argument and moves itself to it. It is deleted
// on its own thread once the thread's event loop has ended: never while one of its slots, or a
// local event loop of one, is still on the stack.
template <typename Worker, typename Thread = QThread>
class thread_owner {
public:
    template <typename Made, typename... Args>
    explicit thread_owner(std::in_place_type_t<Made>, Args&&... args)
        : worker_(new Made(&thread_, std::forward<Args>(args)...))
    {
        QObject::connect(&thread_, &QThread::finished, &thread_, [worker = worker_] { delete worker; },
                         Qt::DirectConnection);
    }
    template <typename... Args>
    explicit thread_owner(Args&&... args)
        : thread_owner(std::in_place_type<Worker>, std::forward<Args>(args)...)
    {
    }

    // Stops, then waits for the thread without limit.
    ~thread_owner()
    {
        request_stop();
        thread_.wait();
        // A thread that never ran never finishes; its worker is still here.
        if (!thread_.isFinished()) delete worker_;
    }

    thread_owner(const thread_owner&) = delete;
    thread_owner& operator=(const thread_owner&) = delete;

    // A thread takes its name in thread listings from its object name as it starts. Once only, and
    // false for any later call: the thread's end deletes the worker, so a second run would delete
    // it again.
    bool start()
    {
        if (started_) return false;
        started_ = true;
        thread_.start(QThread::InheritPriority);
        return true;
    }

    // The work sees the stop through stop_requested(); the thread's event loops end, local ones
    // too, once what runs in them returns. Waits for nothing.
    void request_stop()
    {
        thread_.requestInterruption();
        thread_.quit();
    }

    // There until the thread has ended.
    Worker* worker() const noexcept { return worker_; }
    Thread& thread() noexcept { return thread_; }
    const Thread& thread() const noexcept { return thread_; }

private:
    Thread thread_;
    Worker* worker_;
    bool started_ = false;
};

// Whether the owner of the thread this runs on has asked it to stop.
inline bool stop_requested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

} // namespace morvek::utils
