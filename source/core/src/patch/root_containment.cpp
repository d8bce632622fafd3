/*
 * Decides whether paths relative to a patch root stay inside it once links are resolved, and maps
 * a path to where it lands. The canonical root is computed lazily and cached; while it cannot be
 * computed, both queries refuse every path. inside() takes a quick route for plain paths: a parent
 * folder that resolved inside once is cached by its text, so later paths under it only check their
 * last element. Paths with "." or ".." elements, and reached(), always resolve the whole path
 * through utils::resolved_inside_canonical.
 */
#include "core/src/patch/root_containment.h"

#include "utils/src/path_inside.h"

#include <algorithm>

namespace morvek::core {

namespace fs = std::filesystem;

root_containment::root_containment(fs::path root) : root_(std::move(root)) {}

// A failed canonicalisation leaves the cache empty, so the next call tries again.
const fs::path& root_containment::canonical_root()
{
    if (canonical_root_.empty()) {
        std::error_code ec;
        auto canonical = fs::canonical(root_, ec);
        if (!ec) canonical_root_ = std::move(canonical);
    }
    return canonical_root_;
}

bool root_containment::inside(std::string_view relative_path, bool may_be_link)
{
    const auto& root = canonical_root();
    if (root.empty() || relative_path.empty() || relative_path.front() == '/') return false;
    const auto resolves_inside = [&root](std::string_view path) {
        return utils::resolved_inside_canonical(root / path, root).has_value();
    };
    // Using <= also visits the empty element after a trailing '/', and start = end + 1 then passes
    // size and ends the loop. For "a/../b", the element ".." sends the whole path to full
    // resolution.
    for (std::size_t start = 0; start <= relative_path.size();) {
        const auto end = std::min(relative_path.find('/', start), relative_path.size());
        const auto element = relative_path.substr(start, end - start);
        if (element == ".." || element == ".") return resolves_inside(relative_path);
        start = end + 1;
    }
    // Resolving every path costs a system call per element; a folder found inside once is
    // taken as inside for the rest of the run, so only the last element needs a look.
    const auto cut = relative_path.rfind('/');
    // For "a/b/c" the parent is "a/b"; for "c" it is empty and needs no check.
    const auto parent = cut == std::string_view::npos ? std::string_view() : relative_path.substr(0, cut);
    if (!parent.empty() && !inside_folders_.contains(parent)) {
        if (!resolves_inside(parent)) return false;
        inside_folders_.emplace(parent);
    }
    if (!may_be_link) return true;
    std::error_code ec;
    // symlink_status does not follow the last element; if it cannot be read, for example because
    // nothing exists there yet, the path is taken as inside.
    const auto status = fs::symlink_status(root_ / relative_path, ec);
    if (!ec && fs::is_symlink(status)) return resolves_inside(relative_path);
    return true;
}

std::optional<std::string> root_containment::reached(std::string_view relative_path)
{
    const auto& root = canonical_root();
    if (root.empty() || relative_path.empty() || relative_path.front() == '/') return std::nullopt;
    const auto resolved = utils::resolved_inside_canonical(root / relative_path, root);
    if (!resolved) return std::nullopt;
    return patchdb_key_text(*resolved);
}

} // namespace morvek::core
