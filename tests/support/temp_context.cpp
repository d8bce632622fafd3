/*
 * Throws when no temporary folder can be made; otherwise gamedata exists before the first context
 * is created over the launcher folder and the user settings file.
 */
#include "support/temp_context.h"

#include <stdexcept>

namespace morvek::test {

temp_context::temp_context()
{
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    std::filesystem::create_directories(game_directory());
    context_ = make_context();
}

std::shared_ptr<core::context> temp_context::make_context() const
{
    return core::context::create(locations());
}

std::filesystem::path temp_context::root() const
{
    return std::filesystem::path(dir_.path().toStdString());
}

core::configuration_locations temp_context::locations() const
{
    return {launcher_directory(), user_settings_file()};
}

} // namespace morvek::test
