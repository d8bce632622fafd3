#pragma once

#include "core/src/update/named_mutex.h"
#include "core/src/update/updater_patch_worker.h"

#include <memory>

namespace morvek::core {

// Brings the game data up to date. It writes game files only while it holds the lock on the
// game-data folder; without the lock it changes nothing and reports the data as it is.
class updater_client_patch_worker : public updater_patch_worker {
    Q_OBJECT

public:
    updater_client_patch_worker(QThread* thread, std::filesystem::path root, std::string expected_version,
                                bool rescan, std::shared_ptr<file_filter_list> filters,
                                QObject* parent = nullptr);
    // Lets the patcher write what it still buffers while the lock is held, then releases it.
    ~updater_client_patch_worker() override;

    std::string db_file_name() const override;
    bool acquire_data_lock() override;
    std::filesystem::path data_folder() const override;

private:
    std::unique_ptr<named_mutex> lock_;
    bool refusal_logged_ = false;
};

} // namespace morvek::core
