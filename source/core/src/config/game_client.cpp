/*
 * Gives the client's fixed texts from the built-in texts, and tells the user in words why a
 * program cannot be started.
 */
#include "core/src/config/game_client.h"

#include "core/src/crypto/builtin_text.h"
#include "utils/src/format.h"
#include "utils/src/text.h"

namespace morvek::core::game_client {

std::string executable_name()
{
    return builtin::client_executable();
}

std::optional<std::string> why_not_startable(const std::filesystem::path& program)
{
    namespace fs = std::filesystem;
    const auto name = utils::path_to_string(program);
    std::error_code ec;
    const auto status = fs::status(program, ec);
    // Not found is checked before ec, so a missing program is reported as missing rather than as a
    // read error.
    if (status.type() == fs::file_type::not_found) return utils::format("{} does not exist.", name);
    if (ec) return utils::format("{} cannot be read: {}.", name, ec.message());
    if (!fs::is_regular_file(status)) return utils::format("{} is not a file.", name);
    // Any one of the three execute bits is enough; whether this user may execute is not checked.
    constexpr auto any_execute = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    if ((status.permissions() & any_execute) == fs::perms::none) return utils::format("{} is not executable.", name);
    return std::nullopt;
}

std::string first_argument()
{
    return builtin::client_first_argument();
}

std::string server_argument_name()
{
    return builtin::client_server_argument_name();
}

} // namespace morvek::core::game_client
