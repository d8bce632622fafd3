/*
 * Starts a program with its arguments in a working folder and does not wait for it to end. Only
 * the success of the start is reported.
 */
#include "platform/src/process.h"

#include "platform/src/linux/program_spawn.h"

namespace morvek::platform {

bool start_detached_process(const std::filesystem::path& program,
                            const std::filesystem::path& working_directory,
                            const std::vector<std::string>& arguments)
{
    const auto started = spawn_program(program, working_directory, arguments, std::nullopt);
    if (!started) return false;
    // Handed to collect_when_ended instead of being waited on here.
    collect_when_ended(*started);
    return true;
}

} // namespace morvek::platform
