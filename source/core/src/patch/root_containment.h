#pragma once

#include "core/src/patch/patchdb.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace morvek::core {

// Whether paths relative to the patcher's root lead to places inside it, links resolved: nothing
// outside the root is read, written or deleted, whatever a database or a link names (a path refused
// fails with utils::error::leads_outside).
class root_containment {
public:
    explicit root_containment(std::filesystem::path root);

    // Whether the path, relative to the root, leads to a place inside it; may_be_link false for a
    // path whose last element is known not to be a link.
    bool inside(std::string_view relative_path, bool may_be_link = true);

    // Where the path leads inside the root, every link resolved, relative to the root; none where
    // it leads outside.
    std::optional<std::string> reached(std::string_view relative_path);

    // Folders found inside are taken as inside until this is called: at the start of each scan,
    // reuse and flush, so that a folder swapped for a link meanwhile is looked at again.
    void forget_folders() noexcept { inside_folders_.clear(); }

private:
    const std::filesystem::path& canonical_root();

    std::filesystem::path root_;
    std::filesystem::path canonical_root_;
    // Folders below the root already found not to lead outside it.
    std::unordered_set<std::string, patchdb_path_hash, patchdb_path_equal> inside_folders_;
};

} // namespace morvek::core
