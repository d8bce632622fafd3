#include "platform/src/process.h"

#include "platform/src/descriptor.h"
#include "platform/src/linux/last_error.h"
#include "platform/src/linux/program_spawn.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvek::platform {
namespace {

namespace fs = std::filesystem;
using outcome_t = watched_start::outcome_t;
using report = std::function<void(const watched_start&)>;

watched_start ended(int status)
{
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        return {code == 0 ? outcome_t::running : outcome_t::failed, code, {}};
    }
    return {outcome_t::failed, WIFSIGNALED(status) ? -WTERMSIG(status) : -1, {}};
}

// From the receiver's event loop, in an event of its own: never from within the call that started
// the program, nor from within a notifier's signal, whose object the receiver may take down.
void deliver(QObject& receiver, report done, const watched_start& result)
{
    QMetaObject::invokeMethod(&receiver, [done = std::move(done), result] { done(result); }, Qt::QueuedConnection);
}

// Watches one started program for a byte on its pipe, for its end (a descriptor of the process
// turns readable once it has ended) and for the bound. A child of the receiver, so that it goes
// with it; a program it has not collected by then is left to collect_when_ended.
class sign_of_life_watch final : public QObject {
public:
    sign_of_life_watch(pid_t program, owned_descriptor channel, std::chrono::milliseconds bound, QObject& receiver,
                       report done)
        : QObject(&receiver),
          program_(program),
          channel_(std::move(channel)),
          process_(static_cast<int>(::syscall(SYS_pidfd_open, program, 0))),
          done_(std::move(done))
    {
        sign_ = std::make_unique<QSocketNotifier>(channel_.get(), QSocketNotifier::Read);
        connect(sign_.get(), &QSocketNotifier::activated, this, [this] { on_channel(); });
        // Without it (a kernel before 5.3) an end shows only as silence at the bound.
        if (process_.is_open()) {
            end_ = std::make_unique<QSocketNotifier>(process_.get(), QSocketNotifier::Read);
            connect(end_.get(), &QSocketNotifier::activated, this, [this] { on_end(); });
        }
        bound_.setSingleShot(true);
        connect(&bound_, &QTimer::timeout, this, [this] { finish({outcome_t::silent, 0, {}}); });
        bound_.start(bound);
    }

    ~sign_of_life_watch() override
    {
        if (!collected_) collect_when_ended(program_);
    }

    sign_of_life_watch(const sign_of_life_watch&) = delete;
    sign_of_life_watch& operator=(const sign_of_life_watch&) = delete;

private:
    bool sign_waiting()
    {
        char byte = 0;
        return ::read(channel_.get(), &byte, 1) > 0;
    }

    void on_channel()
    {
        char byte = 0;
        const auto got = ::read(channel_.get(), &byte, 1);
        if (got > 0) return finish({outcome_t::running, 0, {}});
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // Every holder has closed it, which says nothing about the program by itself.
        sign_->setEnabled(false);
    }

    void on_end()
    {
        int status = 0;
        const pid_t reaped = ::waitpid(program_, &status, WNOHANG);
        if (reaped == 0) return;
        // Collected here, or by someone else: either way the id may no longer be ours to wait for.
        collected_ = true;
        if (reaped < 0) return finish({outcome_t::silent, 0, {}});
        // A program that wrote its byte and then ended has said that it ran, whichever of the
        // two shows first.
        if (sign_waiting()) return finish({outcome_t::running, 0, {}});
        finish(ended(status));
    }

    void finish(watched_start result)
    {
        if (!done_) return;
        sign_->setEnabled(false);
        if (end_) end_->setEnabled(false);
        bound_.stop();
        if (!collected_) collect_when_ended(program_);
        collected_ = true;
        result.process_id = program_;
        deliver(*parent(), std::exchange(done_, nullptr), result);
        deleteLater();
    }

    pid_t program_;
    owned_descriptor channel_;
    owned_descriptor process_;
    report done_;
    bool collected_ = false;
    // Declared after the descriptors they watch, so that they go first.
    std::unique_ptr<QSocketNotifier> sign_;
    std::unique_ptr<QSocketNotifier> end_;
    QTimer bound_;
};

} // namespace

void start_watched_process(const fs::path& program, const fs::path& working_directory,
                           const std::vector<std::string>& arguments, std::chrono::milliseconds bound,
                           QObject& receiver, report done)
{
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return deliver(receiver, std::move(done), {outcome_t::not_started, 0, last_error()});
    owned_descriptor reading(pipe_ends[0]);
    owned_descriptor writing(pipe_ends[1]);
    // Only the watch's end never blocks; the program's stays as a program expects it.
    if (::fcntl(reading.get(), F_SETFL, O_NONBLOCK) != 0) {
        return deliver(receiver, std::move(done), {outcome_t::not_started, 0, last_error()});
    }
    const auto started = spawn_program(program, working_directory, arguments, writing.get());
    // From here on the pipe ends once the program, and whatever it passed its end to, let go.
    writing.close();
    if (!started) return deliver(receiver, std::move(done), {outcome_t::not_started, 0, started.error()});
    new sign_of_life_watch(*started, std::move(reading), bound, receiver, std::move(done));
}

} // namespace morvek::platform
