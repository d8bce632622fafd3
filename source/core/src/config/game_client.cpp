#include "core/src/config/game_client.h"

#include "core/src/crypto/builtin_text.h"

namespace morvek::core::game_client {

std::string executable_name()
{
    return builtin::client_executable();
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
