#pragma once

#include "core/src/patch/file_filter.h"

#include <QMetaType>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

namespace morvek::core {

// The update summary of the patch information, from the web API client through the controller's
// state machine to the updater.
struct clientupdate_shortdata {
    std::string gamedata_rev;
    std::string launcherdata_rev;
    // (major, minor, patch), as sysinfo::launcher_version gives the running one.
    std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> launcher_ver{0, 0, 0};
    std::shared_ptr<file_filter_list> gamedata_filters;
    // The reader puts a read-only filter for the launcher's plug-in folder first.
    std::shared_ptr<file_filter_list> launcherdata_filters;

    // Filter lists compare by identity: two summaries are equal when they share them.
    friend bool operator==(const clientupdate_shortdata&, const clientupdate_shortdata&) = default;
};

// Registers the summary under "morvek::core::clientupdate_shortdata".
void register_clientupdate_shortdata_meta_type();

} // namespace morvek::core

Q_DECLARE_METATYPE(morvek::core::clientupdate_shortdata)
