#include "platform/src/process.h"

#include "platform/src/sign_of_life.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morvek::platform {
namespace {

namespace fs = std::filesystem;
using clock = std::chrono::steady_clock;

// How often the wait looks whether the program ended, between looks at the pipe.
constexpr std::chrono::milliseconds look_interval{20};

// The number the program finds its end of the pipe under: the first after the standard streams.
constexpr int channel_in_program = 3;

std::error_code error_of(int code)
{
    return {code, std::system_category()};
}

class spawn_setup {
public:
    spawn_setup()
    {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    ~spawn_setup()
    {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    spawn_setup(const spawn_setup&) = delete;
    spawn_setup& operator=(const spawn_setup&) = delete;

    // Null streams, the pipe's end at its number without close-on-exec (dup2 to another number
    // clears it), its own session as a detached program has, and the signals a program expects.
    int prepare(int channel, const fs::path& working_directory)
    {
        int failed = 0;
        failed |= ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        failed |= ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
        failed |= ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
        failed |= ::posix_spawn_file_actions_adddup2(&actions_, channel, channel_in_program);
        if (!working_directory.empty()) {
            failed |= ::posix_spawn_file_actions_addchdir_np(&actions_, working_directory.c_str());
        }
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigset_t none;
        sigemptyset(&none);
        failed |= ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        failed |= ::posix_spawnattr_setsigmask(&attributes_, &none);
        failed |= ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
        return failed;
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// This process's environment without any variable of that name, and the variable naming the pipe.
std::vector<std::string> environment_with_channel()
{
    const auto prefix = std::string(sign_of_life_variable) + "=";
    std::vector<std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with(prefix)) variables.emplace_back(*entry);
    }
    variables.push_back(prefix + std::to_string(channel_in_program));
    return variables;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

watched_start ended(int status)
{
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        return {code == 0 ? watched_start::outcome_t::running : watched_start::outcome_t::failed, code, {}};
    }
    return {watched_start::outcome_t::failed, WIFSIGNALED(status) ? -WTERMSIG(status) : -1, {}};
}

// Whether a byte waits on the pipe, looking for up to the time given; channel_open turns false
// once the pipe has ended, when every holder has closed it, which says nothing about the program
// by itself.
bool sign_arrived(int channel, bool& channel_open, std::chrono::milliseconds look)
{
    if (!channel_open) {
        if (look.count() > 0) ::poll(nullptr, 0, static_cast<int>(look.count()));
        return false;
    }
    pollfd watched{channel, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(look.count())) <= 0) return false;
    char byte = 0;
    const auto got = ::read(channel, &byte, 1);
    if (got > 0) return true;
    if (got == 0 || errno != EINTR) channel_open = false;
    return false;
}

// Waits for a byte on the pipe or the program's end. A program that wrote its byte and then ended
// has said that it ran, whichever of the two this looks at first.
watched_start wait_for_sign(pid_t program, int channel, std::chrono::milliseconds bound)
{
    const auto deadline = clock::now() + bound;
    bool channel_open = true;
    while (true) {
        int status = 0;
        const pid_t reaped = ::waitpid(program, &status, WNOHANG);
        if (reaped == program) {
            if (sign_arrived(channel, channel_open, std::chrono::milliseconds(0))) return {watched_start::outcome_t::running, 0, {}};
            return ended(status);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0 || reaped < 0) return {watched_start::outcome_t::silent, 0, {}};
        if (sign_arrived(channel, channel_open, std::min(left, look_interval))) return {watched_start::outcome_t::running, 0, {}};
    }
}

} // namespace

watched_start start_watched_process(const fs::path& program, const fs::path& working_directory,
                                    const std::vector<std::string>& arguments, std::chrono::milliseconds bound)
{
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return {watched_start::outcome_t::not_started, 0, error_of(errno)};
    const int reading = pipe_ends[0];
    int writing = pipe_ends[1];
    if (writing == channel_in_program) {
        // A dup2 onto itself would keep close-on-exec: the end moves to another number first.
        const int moved = ::fcntl(writing, F_DUPFD_CLOEXEC, channel_in_program + 1);
        ::close(writing);
        if (moved < 0) {
            const auto error = error_of(errno);
            ::close(reading);
            return {watched_start::outcome_t::not_started, 0, error};
        }
        writing = moved;
    }

    spawn_setup setup;
    if (const int failed = setup.prepare(writing, working_directory)) {
        ::close(reading);
        ::close(writing);
        return {watched_start::outcome_t::not_started, 0, error_of(failed)};
    }
    std::vector<std::string> argument_texts{program.string()};
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    auto argv = pointers_to(argument_texts);
    auto variables = environment_with_channel();
    auto envp = pointers_to(variables);

    pid_t started = 0;
    const int spawned = ::posix_spawn(&started, program.c_str(), setup.actions(), setup.attributes(), argv.data(),
                                      envp.data());
    ::close(writing);
    if (spawned != 0) {
        ::close(reading);
        return {watched_start::outcome_t::not_started, 0, error_of(spawned)};
    }
    auto result = wait_for_sign(started, reading, bound);
    ::close(reading);
    result.process_id = started;
    return result;
}

} // namespace morvek::platform
