/*
 * Decides whether a path, once links and dot elements are resolved, ends up strictly below a
 * folder, and returns the part below it. The folder must exist and is canonicalised; the path may
 * name things that do not exist yet.
 */
#include "utils/src/path_inside.h"

namespace morvek::utils {

namespace fs = std::filesystem;

std::optional<fs::path> resolved_inside(const fs::path& path, const fs::path& folder)
{
    std::error_code ec;
    // canonical fails when the folder does not exist, which gives nothing rather than a guess.
    const auto real_folder = fs::canonical(folder, ec);
    if (ec) return std::nullopt;
    return resolved_inside_canonical(path, real_folder);
}

std::optional<fs::path> resolved_inside_canonical(const fs::path& path, const fs::path& real_folder)
{
    std::error_code ec;
    const auto real_path = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    auto element = real_path.begin();
    // Every element of the folder must match whole, in order. For folder /games/q and path
    // /games/q/../quilmar/x, the resolved path is /games/quilmar/x, and "q" against "quilmar"
    // fails.
    for (const auto& folder_element : real_folder) {
        if (element == real_path.end() || *element != folder_element) return std::nullopt;
        ++element;
    }
    fs::path relative;
    // What is left after the folder's elements is joined again into a relative path.
    for (; element != real_path.end(); ++element) relative /= *element;
    // A trailing separator leaves an empty last element: "folder/" is the folder itself.
    if (relative.empty()) return std::nullopt;
    return relative;
}

bool resolves_inside(const fs::path& path, const fs::path& folder)
{
    return resolved_inside(path, folder).has_value();
}

} // namespace morvek::utils
