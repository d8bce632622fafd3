#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

class QObject;

namespace morvek::platform {

// Starts a program that runs on after this process ends, in the given working folder, with the
// UTF-8 arguments. It gets the null device as its standard streams and nothing else of ours: no
// pipe, so that a chatty program can neither block on us nor die of a closed pipe, and none of
// our files, connections or pipes, so that it holds none of them open. True when it started.
bool start_detached_process(const std::filesystem::path& program,
                            const std::filesystem::path& working_directory,
                            const std::vector<std::string>& arguments);

// What became of a program start_watched_process started, within its wait.
struct watched_start {
    enum class outcome_t {
        // It said it runs (sign_of_life.h), or ended with exit code 0.
        running,
        // It neither said so nor ended within the wait: it runs, though it has not said so.
        silent,
        // It ended first with another exit code, or was killed.
        failed,
        // It could not be started at all.
        not_started,
    };
    outcome_t outcome = outcome_t::not_started;
    // The exit code of a program that ended; the signal's number, negated, for one killed.
    int exit_code = 0;
    // Why it could not be started.
    std::error_code error;
    // The started program's process id; 0 when none was started.
    std::int64_t process_id = 0;
};

// Starts a program as start_detached_process does, with a pipe for its sign of life
// (sign_of_life.h) beside the null device, and watches for that sign or its end, whichever comes
// first, for up to the bound. The watch waits for nothing: it runs on the calling thread's event
// loop, which handles its other events meanwhile. done then gets what became of the program,
// once, from that event loop and never from within this call; once receiver is gone it gets
// nothing, and the program runs on unwatched. The program runs on after this process ends.
void start_watched_process(const std::filesystem::path& program, const std::filesystem::path& working_directory,
                           const std::vector<std::string>& arguments, std::chrono::milliseconds bound,
                           QObject& receiver, std::function<void(const watched_start&)> done);

} // namespace morvek::platform
