#pragma once

#include "platform/src/process.h"

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvek::core {

// The one command-line argument the launcher reads: how often it has restarted itself in a row.
inline constexpr std::string_view restart_count_prefix = "--restart-count=";
// A launcher that restarted this often in a row stops, rather than loop on a broken update.
inline constexpr int restart_limit = 3;

// Passes one argument on to the restarted launcher. A counter argument sets the count to its
// value, kept within 0 and the int range, and becomes the counter one higher; a counter without a
// number, and any other argument, passes unchanged.
std::string rewrite_restart_argument(const std::string& argument, int& count);

// How long a restarted launcher has to say that it runs (platform::report_sign_of_life) before the
// one that started it gives way all the same. Its window shows within a second or two; one that
// cannot run ends well within this.
inline constexpr std::chrono::milliseconds restart_sign_of_life_bound{15'000};

// What became of a restart.
struct restart_result {
    enum class outcome_t {
        // The new launcher runs: it said so, ended well, or at least did not end within the wait.
        running,
        // The counter had reached restart_limit: nothing was started.
        loop_stopped,
        // It could not be started, or ended first with a failure.
        failed,
    };
    outcome_t outcome = outcome_t::failed;
    // The start and its wait, where there was one.
    platform::watched_start start;

    explicit operator bool() const noexcept { return outcome == outcome_t::running; }
};

struct restart_plan {
    std::vector<std::string> arguments;
    // The count of the last counter argument; 0 when there was none.
    int count = 0;
};

// The arguments of a restarted launcher, from this run's arguments without the program: each
// rewritten in order, then a counter of 1 appended when the count is 0.
restart_plan plan_restart(std::span<const std::string> arguments);

// The launcher's backup takes its name again when the launcher is missing: a self-update cut short
// between moving the old launcher aside and renaming the new one onto its name leaves only the
// backup and the new file, and the backup is the launcher that last ran. Call at start, before
// anything relies on the file. True when it was put back.
bool restore_launcher(const std::filesystem::path& launcher);

// The launcher's backup takes its name again over a new launcher that could not be started or
// ended at its start with a failure, so that the user's shortcut starts the launcher that last ran
// rather than a file that cannot run.
// Empty when it was put back, else why not.
std::string undo_launcher_update(const std::filesystem::path& launcher);

} // namespace morvek::core
