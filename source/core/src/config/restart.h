#pragma once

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

// The launcher's backup takes its name again over a new launcher that could not be started, so
// that the user's shortcut starts the launcher that last ran rather than a file that cannot run.
// Empty when it was put back, else why not.
std::string undo_launcher_update(const std::filesystem::path& launcher);

} // namespace morvek::core
