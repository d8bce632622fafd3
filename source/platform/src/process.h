#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morvek::platform {

// Starts a program that runs on after this process ends, in the given working folder, with the
// UTF-8 arguments. The program gets no pipes: its standard streams are the null device, so a
// chatty program can neither block on us nor die of a closed pipe. True when it started.
bool start_detached_process(const std::filesystem::path& program,
                            const std::filesystem::path& working_directory,
                            const std::vector<std::string>& arguments);

} // namespace morvek::platform
