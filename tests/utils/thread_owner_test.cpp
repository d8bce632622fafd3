// A worker on a thread of its own, owned with its thread and its stop: the work runs on that
// thread, the owner's end stops whatever the worker is doing and waits for it, and the worker goes
// on its own thread once nothing of it is on the stack any more.

#include "utils/src/thread_owner.h"

#include "support/bounded_run.h"
#include "support/wait_bounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

using morvek::test::must_happen_within;

// What happened to a worker, in order, from whichever thread.
struct happenings {
    std::mutex mutex;
    std::vector<std::string> list;
    QThread* worked_on = nullptr;
    QThread* deleted_on = nullptr;

    void add(const std::string& what)
    {
        std::lock_guard lock(mutex);
        list.push_back(what);
    }
};

class recording_worker : public QObject {
public:
    recording_worker(QThread* thread, happenings& seen)
        : seen_(seen)
    {
        moveToThread(thread);
    }
    ~recording_worker() override
    {
        seen_.deleted_on = QThread::currentThread();
        seen_.add("deleted");
    }

    // Waits in a local event loop, as a download does, until the thread is told to quit; says so
    // once it waits.
    void wait_in_a_local_loop(std::promise<void>& waiting)
    {
        seen_.worked_on = QThread::currentThread();
        QEventLoop loop;
        QMetaObject::invokeMethod(&loop, [&] { waiting.set_value(); }, Qt::QueuedConnection);
        loop.exec();
        seen_.add(morvek::utils::stop_requested() ? "left the loop, stopped" : "left the loop");
    }

private:
    happenings& seen_;
};

using owner = morvek::utils::thread_owner<recording_worker>;

// Has the worker wait in its local loop, and returns once it does.
void set_waiting(owner& owned)
{
    std::promise<void> waiting;
    auto* worker = owned.worker();
    QMetaObject::invokeMethod(worker, [worker, &waiting] { worker->wait_in_a_local_loop(waiting); },
                              Qt::QueuedConnection);
    ASSERT_EQ(waiting.get_future().wait_for(must_happen_within), std::future_status::ready)
        << "the worker never ran on its thread";
}

TEST(thread_owner, its_end_stops_the_work_under_way_waits_for_it_and_deletes_the_worker_on_its_thread)
{
    happenings seen;
    auto owned = std::make_unique<owner>(seen);
    QThread* const thread = &owned->thread();
    owned->start();
    ASSERT_NO_FATAL_FAILURE(set_waiting(*owned));
    EXPECT_EQ(seen.worked_on, thread);

    morvek::test::finish_here_within(must_happen_within, "the owner's end during a local event loop",
                                     [&] { owned.reset(); });
    EXPECT_EQ(seen.list, (std::vector<std::string>{"left the loop, stopped", "deleted"}));
    EXPECT_EQ(seen.deleted_on, thread);
}

TEST(thread_owner, a_stop_asked_for_ends_the_work_without_waiting_for_it)
{
    happenings seen;
    owner owned(seen);
    owned.start();
    ASSERT_NO_FATAL_FAILURE(set_waiting(owned));

    owned.request_stop();
    ASSERT_TRUE(owned.thread().wait(QDeadlineTimer(must_happen_within))) << "the thread did not end";
    EXPECT_EQ(seen.list, (std::vector<std::string>{"left the loop, stopped", "deleted"}));
}

struct second_start_case {
    const char* name;
    // Whether the thread has ended, and deleted its worker, before the second start.
    bool thread_ended_first;
};

void PrintTo(const second_start_case& row, std::ostream* out)
{
    *out << row.name;
}

class thread_owner_second_start : public ::testing::TestWithParam<second_start_case> {};

// A thread started again would finish again, and its end deletes the worker: once is all it may run.
TEST_P(thread_owner_second_start, is_refused_and_the_worker_is_deleted_once)
{
    const auto& row = GetParam();
    happenings seen;
    auto owned = std::make_unique<owner>(seen);
    ASSERT_TRUE(owned->start());
    ASSERT_NO_FATAL_FAILURE(set_waiting(*owned));
    if (row.thread_ended_first) {
        owned->request_stop();
        ASSERT_TRUE(owned->thread().wait(QDeadlineTimer(must_happen_within))) << "the thread did not end";
    }

    EXPECT_FALSE(owned->start());
    EXPECT_EQ(owned->thread().isRunning(), !row.thread_ended_first);

    morvek::test::finish_here_within(must_happen_within, "the owner's end after a second start",
                                     [&] { owned.reset(); });
    EXPECT_EQ(seen.list, (std::vector<std::string>{"left the loop, stopped", "deleted"}));
}

INSTANTIATE_TEST_SUITE_P(thread_owner, thread_owner_second_start,
                         ::testing::Values(second_start_case{"while_its_thread_runs", false},
                                           second_start_case{"after_its_thread_ended", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(thread_owner, a_worker_whose_thread_never_started_goes_with_its_owner)
{
    happenings seen;
    std::make_unique<owner>(seen).reset();
    EXPECT_EQ(seen.list, std::vector<std::string>{"deleted"});
    EXPECT_EQ(seen.deleted_on, QThread::currentThread());
}

} // namespace
