/*
 * Checks the patch_info enum name tables and their Qt registration. Each table must pair the
 * values 0, 1 and 2 with display names in ascending order. After register_meta_types, every enum
 * and flags type must be found by its fully qualified name.
 */
#include "core/src/patch_info/patch_info.h"

#include <gtest/gtest.h>

#include <QMetaType>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace patch_info = morvek::core::patch_info;

// Casting to int pins both the number and the position of each entry, so a reordered or renumbered
// table fails.
TEST(patch_info, name_tables_list_every_value_in_order)
{
    std::vector<std::pair<int, std::string>> servers;
    for (const auto& [type, name] : patch_info::server_type_names)
        servers.emplace_back(static_cast<int>(type), name);
    EXPECT_EQ(servers, (std::vector<std::pair<int, std::string>>{
                           {0, "Login server"}, {1, "Char server"}, {2, "Map server"}}));

    std::vector<std::pair<int, std::string>> components;
    for (const auto& [type, name] : patch_info::component_type_names)
        components.emplace_back(static_cast<int>(type), name);
    EXPECT_EQ(components, (std::vector<std::pair<int, std::string>>{
                              {0, "Game data"}, {1, "Libraries"}, {2, "Launcher"}}));
}

TEST(patch_info, types_are_known_to_qt_by_their_full_names)
{
    patch_info::register_meta_types();
    for (const char* name :
         {"morvek::core::patch_info::server_type", "morvek::core::patch_info::online_status",
          "morvek::core::patch_info::client_component_type",
          "morvek::core::patch_info::server_modes",
          "morvek::utils::flags<morvek::core::patch_info::server_mode>"}) {
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
    }
    // Looking up the server_modes name must give the very type used in code, not a separate
    // registration.
    EXPECT_EQ(QMetaType::fromName("morvek::core::patch_info::server_modes"),
              QMetaType::fromType<patch_info::server_modes>());
}

} // namespace
