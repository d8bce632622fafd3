#pragma once

#include <string>

namespace morvek::core {

// One selectable game server.
struct server_profile {
    // The label of the entry in the server menu.
    std::string name;
    // The game client's server argument value.
    std::string argument;
    // The host of the launcher's link pages.
    std::string web_host;
    // The program the game start runs, relative to the game folder.
    std::string program;
    // An extra data pack, first in the client's data-file list when not empty.
    std::string data_pack;
};

} // namespace morvek::core
