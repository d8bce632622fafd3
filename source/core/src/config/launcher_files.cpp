#include "core/src/config/launcher_files.h"

#include "core/src/config/game_client.h"

namespace morvek::core::launcher_files {

std::vector<std::string> own_game_files()
{
    // Written whole each time, or kept as the client left them.
    std::vector<std::string> files{std::string(ini_file), std::string(game_client::user_ai_marker)};
    // The client's AI settings, copied from its templates once and the user's from then on.
    for (const auto& file : game_client::ai_templates) {
        files.push_back(std::string(game_client::default_ai_folder) + "/" + std::string(file.target));
    }
    for (const auto file : {game_client::option_file, game_client::data_file_list}) files.emplace_back(file);
    files.push_back(std::string(ini_file) + std::string(lock_suffix));
    return files;
}

} // namespace morvek::core::launcher_files
