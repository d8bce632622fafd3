/*
 * Patches the game data under the launcher folder's game folder by chaining its database load,
 * scan and flush steps through its own signals, and reports up to date once the flush completes.
 * The patcher's final flush is enabled only after the folder's named_mutex has been taken without
 * waiting. A refusal is logged once per worker, and on destruction the patcher is released before
 * the lock.
 */
#include "core/src/update/updater_client_patch_worker.h"

#include "core/src/config/launcher_files.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

namespace morvek::core {

namespace fs = std::filesystem;

updater_client_patch_worker::updater_client_patch_worker(QThread* thread, fs::path root,
                                                         std::string expected_version, bool rescan,
                                                         std::shared_ptr<file_filter_list> filters,
                                                         QObject* parent)
    : updater_patch_worker(thread, std::move(root), launcher_files::client_db,
                           std::move(expected_version), rescan, std::move(filters), parent)
{
    // Until the lock is ours, the patcher's last flush must not touch a game file.
    engine().set_final_flush(false);
    // Each completed step starts the next on this same object: load the database, scan, flush,
    // then report up to date.
    connect(this, &updater_patch_worker::loaddb_step_completed, this, &updater_patch_worker::scan);
    connect(this, &updater_patch_worker::scan_step_completed, this, &updater_patch_worker::flush);
    connect(this, &updater_patch_worker::flush_step_completed, this, &updater_patch_worker::up_to_date);
}

updater_client_patch_worker::~updater_client_patch_worker()
{
    // The patcher goes first, so whatever it still writes on release happens while the lock is
    // still held.
    release_patcher();
    lock_.reset();
}

std::string updater_client_patch_worker::db_file_name() const
{
    return "client.qpdb";
}

std::filesystem::path updater_client_patch_worker::data_folder() const
{
    return root() / launcher_files::game_folder;
}

bool updater_client_patch_worker::acquire_data_lock()
{
    // A lock already held is kept. One that was opened but not acquired is dropped, so every call
    // tries again.
    if (lock_ && lock_->is_acquired()) return true;
    lock_.reset();

    const fs::path folder = data_folder();
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(folder, ec);
    // If the folder cannot be resolved, the name is still built from an absolute, normalized path.
    if (ec) canonical = fs::absolute(folder, ec).lexically_normal();

    auto created = named_mutex::create(named_mutex::make_name(canonical), true);
    if (created) lock_ = std::move(*created);
    const bool acquired = lock_ && lock_->is_acquired();
    if (acquired) {
        engine().set_final_flush(true);
    } else if (!refusal_logged_) {
        // Set on the first refusal, so repeated attempts log the warning only once.
        refusal_logged_ = true;
        MORVEK_LOG_WARNING("The game data in {} is in use by another launcher; it is left unchanged",
                           utils::path_to_string(canonical));
    }
    return acquired;
}

} // namespace morvek::core
