#include "platform/src/linux/program_spawn.h"

#include "platform/src/descriptor.h"
#include "platform/src/linux/last_error.h"
#include "platform/src/sign_of_life.h"

#include <csignal>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace morvek::platform {
namespace {

namespace fs = std::filesystem;

// The number the program finds its channel under: the first after the standard streams.
constexpr int channel_in_program = 3;

// Makes the calls in turn until one fails, each giving 0 or an error number: the first failure's
// number, which is why the start failed (the calls after it would only add their own), or 0.
int first_failure(std::initializer_list<std::function<int()>> calls)
{
    for (const auto& call : calls) {
        if (const int failed = call()) return failed;
    }
    return 0;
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

    // The channel must stand above every number the actions write before it is placed: the null
    // device opened at 0 to 2 would replace it, and a dup2 onto its own number keeps its
    // close-on-exec. Its placement clears that flag; everything above it is closed.
    int prepare(std::optional<int> channel, const fs::path& working_directory)
    {
        const int first_closed = channel ? channel_in_program + 1 : channel_in_program;
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigset_t none;
        sigemptyset(&none);
        return first_failure({
            [&] { return ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0); },
            [&] { return ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0); },
            [&] { return ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0); },
            [&] { return channel ? ::posix_spawn_file_actions_adddup2(&actions_, *channel, channel_in_program) : 0; },
            [&] { return ::posix_spawn_file_actions_addclosefrom_np(&actions_, first_closed); },
            [&] {
                return working_directory.empty()
                           ? 0
                           : ::posix_spawn_file_actions_addchdir_np(&actions_, working_directory.c_str());
            },
            [&] { return ::posix_spawnattr_setsigdefault(&attributes_, &defaults); },
            [&] { return ::posix_spawnattr_setsigmask(&attributes_, &none); },
            [&] {
                return ::posix_spawnattr_setflags(&attributes_,
                                                  POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
            },
        });
    }

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// This process's environment without any variable naming a channel, and with one naming the
// program's when it has one: a channel of ours reaches no program further down.
std::vector<std::string> environment_of_program(bool with_channel)
{
    const auto prefix = std::string(sign_of_life_variable) + "=";
    std::vector<std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with(prefix)) variables.emplace_back(*entry);
    }
    if (with_channel) variables.push_back(prefix + std::to_string(channel_in_program));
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

} // namespace

std::expected<pid_t, std::error_code> spawn_program(const fs::path& program, const fs::path& working_directory,
                                                    const std::vector<std::string>& arguments,
                                                    std::optional<int> channel)
{
    owned_descriptor moved;
    if (channel && *channel <= channel_in_program) {
        moved = owned_descriptor(::fcntl(*channel, F_DUPFD_CLOEXEC, channel_in_program + 1));
        if (!moved.is_open()) return std::unexpected(last_error());
        channel = moved.get();
    }
    spawn_setup setup;
    if (const int failed = setup.prepare(channel, working_directory)) return std::unexpected(error_of(failed));

    std::vector<std::string> argument_texts{program.string()};
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    auto argv = pointers_to(argument_texts);
    auto variables = environment_of_program(channel.has_value());
    auto envp = pointers_to(variables);
    pid_t started = 0;
    if (const int spawned = ::posix_spawn(&started, program.c_str(), setup.actions(), setup.attributes(), argv.data(),
                                          envp.data())) {
        return std::unexpected(error_of(spawned));
    }
    return started;
}

void collect_when_ended(pid_t program)
{
    try {
        std::thread([program] {
            while (::waitpid(program, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the program stays a zombie until this process ends, and no more.
    }
}

} // namespace morvek::platform
