/*
 * Runs test work under a time limit and ends the whole test program, with a message on stderr,
 * when the work outruns that limit. finish_within runs the work on a new thread and waits for it.
 * finish_here_within keeps the work on the calling thread and lets a watcher thread end the
 * program.
 */
#include "support/bounded_run.h"

#include <QDeadlineTimer>
#include <QThread>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace morvek::test {
namespace {

[[noreturn]] void end_unfinished(std::chrono::milliseconds limit, std::string_view what)
{
    const std::string name(what);
    std::fprintf(stderr, "FAILED: %s did not finish within %lld ms; the test program ends here\n", name.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    // _Exit runs no destructors and does not flush stdio, which is why stderr is flushed first.
    std::_Exit(EXIT_FAILURE);
}

} // namespace

void finish_within(std::chrono::milliseconds limit, std::string_view what, const std::function<void()>& work,
                   std::size_t stack_size)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    if (stack_size != 0) thread->setStackSize(static_cast<uint>(stack_size));
    thread->start();
    // When the wait times out, the process ends before the unique_ptr can destroy a thread that is
    // still running.
    if (thread->wait(QDeadlineTimer(limit))) return;
    end_unfinished(limit, what);
}

void finish_here_within(std::chrono::milliseconds limit, std::string_view what, const std::function<void()>& work)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::unique_ptr<QThread> watcher(QThread::create([&] {
        std::unique_lock lock(mutex);
        // The predicate guards against spurious wake-ups; only a limit that runs out with finished
        // still false ends the program.
        if (!changed.wait_for(lock, limit, [&] { return finished; })) end_unfinished(limit, what);
    }));
    watcher->start();
    // The watcher is told even when the work fails an assertion by throwing.
    struct tell_watcher {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& finished;
        ~tell_watcher()
        {
            {
                std::lock_guard lock(mutex);
                finished = true;
            }
            changed.notify_one();
        }
    };
    {
        tell_watcher tell{mutex, changed, finished};
        work();
    }
    // Joins the watcher before the mutex, the condition variable and the flag it uses by reference
    // go out of scope.
    watcher->wait();
}

} // namespace morvek::test
