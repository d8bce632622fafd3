#pragma once

#include "core/src/update/updater_patch_worker.h"

#include <filesystem>
#include <string>
#include <vector>

namespace morvek::core {

// Brings the launcher's own files up to date and, when the server offers a newer launcher,
// replaces the launcher executable with the signed one it is handed.
class updater_self_patch_worker : public updater_patch_worker {
    Q_OBJECT

public:
    updater_self_patch_worker(QThread* thread, std::filesystem::path root, std::string expected_version,
                              bool rescan, std::shared_ptr<file_filter_list> filters, bool needs_exe_update,
                              QObject* parent = nullptr);
    ~updater_self_patch_worker() override;

    std::string db_file_name() const override;

    void check_exe();
    // served_name is the name the server gave the file, which its signature covers; filename is
    // relative to the root, or absolute (the running executable's own path).
    void apply_exe_update(std::vector<uint8_t> data, std::vector<uint8_t> signature, std::string served_name,
                          std::filesystem::path filename);

    bool needs_exe_update() const noexcept { return needs_exe_update_; }

Q_SIGNALS:
    void exe_update_needed();
    void needs_restart();
    void execheck_step_completed();

private:
    bool needs_exe_update_ = false;
};

} // namespace morvek::core
