#include "support/bounded_run.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace morvek::test {

void finish_within(std::chrono::milliseconds limit, std::string_view what, const std::function<void()>& work,
                   std::size_t stack_size)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    if (stack_size != 0) thread->setStackSize(static_cast<uint>(stack_size));
    thread->start();
    if (thread->wait(QDeadlineTimer(limit))) return;
    const std::string name(what);
    std::fprintf(stderr, "FAILED: %s did not finish within %lld ms; the test program ends here\n", name.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace morvek::test
