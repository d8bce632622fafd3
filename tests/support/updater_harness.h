#pragma once

// What the updater's tests share: an updater over a temporary launcher folder with its signals
// recorded, and helpers that make, change and compare file trees.

#include "core/src/update/clientupdate_shortdata.h"
#include "core/src/update/download_retry.h"
#include "core/src/update/update_failure.h"
#include "core/src/update/updater.h"

#include "support/temp_context.h"
#include "support/wait_bounds.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvek::test {

struct progress_report {
    int percent = 0;
    int step = 0;
    int total_steps = 0;
    std::int64_t disk_current = 0;
    std::int64_t disk_total = 0;
    std::int64_t network_current = 0;
    std::int64_t network_total = 0;
};

struct version_report {
    std::optional<std::string> expected;
    std::optional<std::string> current;
    bool is_dirty = false;
};

// Failed downloads in these tests are tried again after short waits, so that one that fails for
// good ends its run soon; tests of the waits themselves set their own.
inline constexpr core::download_retry quick_download_retry{core::download_retry::default_attempts,
                                                           std::chrono::milliseconds(10),
                                                           std::chrono::milliseconds(100)};

class updater_harness {
public:
    updater_harness();
    ~updater_harness();

    core::updater& updater() { return *updater_; }
    const temp_context& folders() const { return folders_; }
    std::filesystem::path launcher_directory() const { return folders_.launcher_directory(); }
    // The file a self-update replaces in these tests (never the test program itself).
    std::filesystem::path launcher_executable() const { return launcher_directory() / "Quilmar-Launcher"; }

    // Starts a check and waits (bounded) for update_ok or update_failed. False on a timeout.
    bool run(const core::clientupdate_shortdata& info, core::updater::version_triple current = {5, 0, 10},
             bool rescan = false, std::chrono::milliseconds limit = must_happen_within);
    // Forgets what was recorded so far.
    void clear();

    std::vector<progress_report> reports;
    std::vector<version_report> clientdata_versions;
    std::vector<version_report> launcherdata_versions;
    std::optional<bool> ok;                // the argument of update_ok
    std::vector<std::string> failures;     // every update_failed reason
    std::vector<core::update_failure_t> failure_kinds; // and its kind

    // The distinct steps of the reports, in order (a step reported twice in a row counts once).
    std::vector<int> steps() const;

private:
    temp_context folders_;
    std::unique_ptr<core::updater> updater_;
};

// An update summary with the usual filters: the launcher's files under "plugins/", the game
// data under "gamedata/".
core::clientupdate_shortdata make_update_info(const std::string& gamedata_rev, const std::string& launcherdata_rev,
                                              core::updater::version_triple launcher_ver = {5, 0, 10});

// Deterministic bytes that differ from block to block (seeded), so blocks are distinct.
std::vector<std::uint8_t> pseudo_random_bytes(std::size_t size, std::uint32_t seed);
bool write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file);

// Every regular file below folder (relative path with "/" -> content), optionally only those whose
// relative path starts with prefix.
std::map<std::string, std::vector<std::uint8_t>> read_tree_bytes(const std::filesystem::path& folder,
                                                          const std::string& prefix = {});

// The block ids (hex) of a file cut into blocks of block_size, hashed with Qt (not the code under
// test).
std::vector<std::string> block_ids_of(const std::vector<std::uint8_t>& data, std::size_t block_size);

// Journal helpers: requests of the patch server per path, and block requests only.
std::map<std::string, int> requests_by_path(const nlohmann::json& journal);
int block_requests(const nlohmann::json& journal);

} // namespace morvek::test
