#include "core/src/config/launcher_files.h"

#include "core/src/config/game_client.h"
#include "utils/src/format.h"
#include "utils/src/text.h"

#include <charconv>

namespace morvek::core::launcher_files {

std::filesystem::path save_temporary(const std::filesystem::path& file)
{
    auto temporary = file;
    temporary += save_suffix;
    return temporary;
}

std::filesystem::path own_save_temporary(const std::filesystem::path& file, std::int64_t process_id,
                                         std::string_view token)
{
    auto temporary = save_temporary(file);
    temporary += utils::format(".{}.{}", process_id, token);
    return temporary;
}

std::optional<std::int64_t> save_temporary_owner(const std::filesystem::path& file, std::string_view name)
{
    const auto shared = utils::path_to_string(save_temporary(file).filename());
    if (!name.starts_with(shared)) return std::nullopt;
    auto rest = name.substr(shared.size());
    if (rest.empty()) return 0;
    if (!rest.starts_with('.')) return std::nullopt;
    rest.remove_prefix(1);
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
    if (error != std::errc() || id < 1 || end == rest.data() + rest.size() || *end != '.') return std::nullopt;
    return id;
}

std::vector<std::string> own_game_files()
{
    // Written whole each time, or kept as the client left them.
    std::vector<std::string> files{std::string(ini_file), std::string(game_client::user_ai_marker)};
    // The client's AI settings, copied from its templates once and the user's from then on.
    for (const auto& file : game_client::ai_templates) {
        files.push_back(std::string(game_client::default_ai_folder) + "/" + std::string(file.target));
    }
    // Saved through a temporary beside them.
    for (const auto file : {game_client::option_file, game_client::data_file_list}) {
        files.emplace_back(file);
        files.push_back(std::string(file) + std::string(save_suffix));
    }
    files.push_back(std::string(ini_file) + std::string(lock_suffix));
    return files;
}

} // namespace morvek::core::launcher_files
