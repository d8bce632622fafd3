/*
 * Helpers that let a test start a watched process and wait for its report, and check through /proc
 * whether a started child has ended and been reaped. Both waits use QTest::qWaitFor, which keeps
 * processing this thread's events, so the watch's callback can arrive while the test is waiting.
 */
#include "support/watched_starts.h"

#include <QObject>
#include <QTest>

#include <fstream>
#include <sstream>

#include <unistd.h>

namespace morvek::test {

std::optional<platform::watched_start> start_and_watch(const std::filesystem::path& program,
                                                       const std::filesystem::path& working_directory,
                                                       const std::vector<std::string>& arguments,
                                                       std::chrono::milliseconds bound,
                                                       std::chrono::milliseconds timeout)
{
    // The callback only stores the result, and qWaitFor below runs the event loop until it has
    // been stored or the timeout passes.
    QObject receiver;
    std::optional<platform::watched_start> reported;
    platform::start_watched_process(program, working_directory, arguments, bound, receiver,
                                    [&reported](const platform::watched_start& result) { reported = result; });
    if (!QTest::qWaitFor([&reported] { return reported.has_value(); }, static_cast<int>(timeout.count()))) {
        return std::nullopt;
    }
    return reported;
}

bool ended_and_collected(std::int64_t process_id)
{
    // The fourth field of the process's status is its parent; the second, its name, may hold
    // blanks and stands in parentheses.
    std::ifstream in("/proc/" + std::to_string(process_id) + "/stat");
    std::string status;
    // A status that cannot be read means no process has this id any more, which counts as ended
    // and collected.
    if (!std::getline(in, status)) return true;
    // Parsing starts after the last ')' so that blanks or parentheses in the name cannot shift the
    // fields. For example, "42 (a b) Z 1000 ..." leaves " Z 1000", which reads as state Z and
    // parent 1000.
    std::istringstream fields(status.substr(status.rfind(')') + 1));
    char state = 0;
    long parent = 0;
    fields >> state >> parent;
    // Another process that took the id meanwhile is not ours.
    return parent != ::getpid();
}

bool wait_until_collected(std::int64_t process_id, std::chrono::milliseconds timeout)
{
    // Polls the /proc check while the event loop runs, so it returns true as soon as the child has
    // been reaped.
    return QTest::qWaitFor([process_id] { return ended_and_collected(process_id); }, static_cast<int>(timeout.count()));
}

} // namespace morvek::test
