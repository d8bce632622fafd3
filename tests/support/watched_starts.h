#pragma once

#include "platform/src/process.h"
#include "support/wait_bounds.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvek::test {

// Starts the program watched for its sign of life (platform::start_watched_process) and runs this
// thread's event loop until the watch reports; nothing when it has not reported within the time.
std::optional<platform::watched_start> start_and_watch(const std::filesystem::path& program,
                                                       const std::filesystem::path& working_directory,
                                                       const std::vector<std::string>& arguments,
                                                       std::chrono::milliseconds bound,
                                                       std::chrono::milliseconds timeout = must_happen_within);

// Whether the process this one started is no longer its child: it has ended and its end has been
// collected. A child that ended uncollected stays a zombie of ours.
bool ended_and_collected(std::int64_t process_id);

// Waits until it is.
bool wait_until_collected(std::int64_t process_id, std::chrono::milliseconds timeout = must_happen_within);

} // namespace morvek::test
