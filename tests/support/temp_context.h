#pragma once

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"

#include <QTemporaryDir>

#include <filesystem>
#include <memory>

namespace morvek::test {

// A shared context whose configuration lives in a temporary folder: the launcher folder is
// <temp>/launcher with an empty "gamedata" inside, the per-user settings <temp>/user.ini. Build
// further contexts over the same folders (same install id) with make_context.
class temp_context {
public:
    temp_context();

    // A new context over this fixture's folders, e.g. a second run of the launcher.
    std::shared_ptr<core::context> make_context() const;

    const std::shared_ptr<core::context>& context() const { return context_; }
    core::configuration& config() const { return *context_->configuration(); }

    std::filesystem::path root() const;
    std::filesystem::path launcher_directory() const { return root() / "launcher"; }
    std::filesystem::path game_directory() const { return launcher_directory() / "gamedata"; }
    std::filesystem::path user_settings_file() const { return root() / "user.ini"; }
    core::configuration_locations locations() const;

private:
    QTemporaryDir dir_;
    std::shared_ptr<core::context> context_;
};

} // namespace morvek::test
