#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/types.h>

namespace morvek::platform {

// The one way a program is started. The program gets the null device as its three standard
// streams and no other descriptor of this process, whatever this process holds, close-on-exec or
// not; given a channel, that descriptor besides, as descriptor 3, whose number sign_of_life_variable
// names in its environment. It runs in the working folder (this one's when empty), in a session of
// its own, so that no hang-up of ours reaches it, with no signal blocked and SIGPIPE at its
// default. The started program's id, or why it could not be started; a file that cannot be
// executed is not started.
std::expected<pid_t, std::error_code> spawn_program(const std::filesystem::path& program,
                                                    const std::filesystem::path& working_directory,
                                                    const std::vector<std::string>& arguments,
                                                    std::optional<int> channel);

// Collects the started program's end on a thread of its own, so that it leaves nothing behind
// while this process runs on; nothing waits for it.
void collect_when_ended(pid_t program);

} // namespace morvek::platform
