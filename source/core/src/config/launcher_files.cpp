#include "core/src/config/launcher_files.h"

#include "core/src/config/game_client.h"
#include "platform/src/whole_file.h"
#include "utils/src/text.h"

#include <algorithm>

namespace morvek::core::launcher_files {
namespace {

std::string in_game_folder(std::string_view file)
{
    return std::string(game_folder) + "/" + std::string(file);
}

std::string with_suffix(std::string_view file, std::string_view suffix)
{
    return std::string(file) + std::string(suffix);
}

bool is_or_lies_below(std::string_view path, std::string_view file)
{
    return path.starts_with(file) && (path.size() == file.size() || path[file.size()] == '/');
}

// Whether an element of the path is a temporary that a step with the suffix staged in its folder.
bool stages_in_any_folder(std::string_view path, std::string_view temporary_suffix)
{
    // Asked of every path a scan lists, several times: only one that holds the suffix is taken
    // apart. Looked for without a leading dot, which stands in nearly every file's name and would
    // stop the search at each.
    const auto rare_part = temporary_suffix.substr(temporary_suffix.starts_with('.') ? 1 : 0);
    if (path.find(rare_part) == std::string_view::npos) return false;
    for (std::size_t first = 0; first <= path.size();) {
        const auto end = std::min(path.find('/', first), path.size());
        if (platform::is_temporary_in_folder(temporary_suffix, path.substr(first, end - first))) return true;
        first = end + 1;
    }
    return false;
}

} // namespace

std::filesystem::path backup_of(const std::filesystem::path& launcher)
{
    auto backup = launcher;
    backup += update_backup_suffix;
    return backup;
}

const std::vector<own_name>& own_names()
{
    static const std::vector<own_name> names = [] {
        std::vector<own_name> out{
            {std::string(executable), update_temporary_suffix},
            {backup_of(std::filesystem::path(executable)).string(), update_temporary_suffix},
            {std::string(client_db), save_suffix},
            {std::string(launcher_db), save_suffix},
            {in_game_folder(logs_folder), {}},
            {in_game_folder(ini_file), save_suffix},
            {in_game_folder(with_suffix(ini_file, lock_suffix)), {}},
            {in_game_folder(game_client::data_file_list), save_suffix},
            {in_game_folder(game_client::option_file), save_suffix},
            {in_game_folder(game_client::user_ai_marker), save_suffix},
            {std::string(), own_copy_suffix},
        };
        // The client's AI settings, copied from their templates once and the user's from then on.
        for (const auto& file : game_client::ai_templates) {
            out.push_back({in_game_folder(utils::format("{}/{}", game_client::default_ai_folder, file.target)),
                           save_suffix});
        }
        return out;
    }();
    return names;
}

bool is_or_stages(std::string_view path, std::string_view file, std::string_view temporary_suffix)
{
    if (file.empty()) return !temporary_suffix.empty() && stages_in_any_folder(path, temporary_suffix);
    // Asked of every path a scan lists for every name: one comparison turns most paths away.
    if (!path.starts_with(file)) return false;
    if (is_or_lies_below(path, file)) return true;
    if (temporary_suffix.empty()) return false;
    const auto element = path.substr(0, path.find('/', file.size()));
    const auto name = element.substr(file.rfind('/') + 1);
    return platform::is_temporary_of(utils::path_from_string(std::string(file)), temporary_suffix, name);
}

bool is_own_path(std::string_view path)
{
    return std::ranges::any_of(own_names(),
                               [path](const auto& name) { return is_or_stages(path, name.path, name.temporary_suffix); });
}

bool is_own_copy(std::string_view name)
{
    return platform::is_temporary_in_folder(own_copy_suffix, name);
}

} // namespace morvek::core::launcher_files
