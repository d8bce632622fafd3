#pragma once

#include <filesystem>
#include <optional>

namespace morvek::utils {

// Where path leads within folder: the path from folder to it once every link, "." and ".." of
// both is resolved (elements of path that do not exist yet are taken as written). Nothing when it
// leads outside folder, to folder itself, or folder does not exist. Elements are compared whole,
// so "/games/q" does not hold "/games/quilmar".
std::optional<std::filesystem::path> resolved_inside(const std::filesystem::path& path,
                                                     const std::filesystem::path& folder);

// The same for a folder already resolved with std::filesystem::canonical: a caller that asks of
// many paths resolves it once.
std::optional<std::filesystem::path> resolved_inside_canonical(const std::filesystem::path& path,
                                                               const std::filesystem::path& canonical_folder);

// Whether path leads to something below folder, as resolved_inside finds it.
bool resolves_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace morvek::utils
