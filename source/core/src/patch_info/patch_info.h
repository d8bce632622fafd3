#pragma once

#include "utils/src/flags.h"

#include <QMetaType>

#include <cstdint>
#include <map>
#include <string>

// The enumerations that the web API's patch information carries, with the display names of server
// kinds and client components. Each name table also lists every value of its enumeration, in order.
namespace morvek::core::patch_info {

enum class server_type : std::int32_t {
    login_server = 0,
    char_server = 1,
    map_server = 2,
};

// Any value other than online and offline means the state could not be determined.
enum class online_status : std::int32_t {
    online = 0,
    offline = 1,
    undetermined = 2,
};

enum class client_component_type : std::int32_t {
    game_data = 0,
    libraries = 1,
    launcher = 2,
};

// Bits of the service notice's mode; the status panel styles a notice by bit 2 first, then bit 1.
enum class server_mode : std::uint32_t {
    none = 0,
    notice = 1,
    alert = 2,
};

using server_modes = utils::flags<server_mode>;

// Inline, so that each file that includes this header has them before its own static objects.
inline const std::map<server_type, std::string> server_type_names{
    {server_type::login_server, "Login server"},
    {server_type::char_server, "Char server"},
    {server_type::map_server, "Map server"},
};

inline const std::map<client_component_type, std::string> component_type_names{
    {client_component_type::game_data, "Game data"},
    {client_component_type::libraries, "Libraries"},
    {client_component_type::launcher, "Launcher"},
};

// Makes the enumerations known to Qt's meta-type system under their full names, for queued
// signals and state-machine arguments. Safe to call more than once.
void register_meta_types();

} // namespace morvek::core::patch_info

Q_DECLARE_METATYPE(morvek::core::patch_info::server_type)
Q_DECLARE_METATYPE(morvek::core::patch_info::online_status)
Q_DECLARE_METATYPE(morvek::core::patch_info::client_component_type)
Q_DECLARE_METATYPE(morvek::core::patch_info::server_mode)
Q_DECLARE_METATYPE(morvek::utils::flags<morvek::core::patch_info::server_mode>)
