#pragma once

#include "core/src/update/clientupdate_shortdata.h"
#include "core/src/update/download_request.h"
#include "core/src/update/download_retry.h"
#include "core/src/update/downloader.h"
#include "core/src/update/update_failure.h"
#include "core/src/patch/patchdb.h"
#include "core/src/update/updater_step.h"
#include "core/src/update/worker_thread.h"
#include "utils/src/sha1_digest.h"
#include "utils/src/thread_owner.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace morvek::core {

class context;
class updater_download_worker;
class updater_patch_worker;

// Runs a whole update for the controller: the launcher's own files (and executable) first, then
// the game data. It lives on the GUI thread, owns the patch worker of the current phase with its
// thread and three download threads, routes data between them and reports progress, versions
// and the outcome.
class updater : public QObject {
    Q_OBJECT

public:
    using version_triple = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

    static constexpr int download_thread_count = 3;

    explicit updater(std::shared_ptr<context> context);
    ~updater() override;
    updater(const updater&) = delete;
    updater& operator=(const updater&) = delete;

    void check_for_update(const clientupdate_shortdata& info, version_triple current, bool rescan);
    std::optional<clientupdate_shortdata> update_info() const;
    // Ends every thread and drops every worker; nothing of the run reaches the next one.
    void stop();

    // The file a self-update replaces; by default the running program's own executable.
    void set_launcher_executable(std::filesystem::path file);
    const std::filesystem::path& launcher_executable() const noexcept { return launcher_executable_; }
    // When a download counts as failed while still under way (tests make the limits small).
    void set_transfer_limits(transfer_limits limits) noexcept { transfer_limits_ = limits; }
    // How failed downloads are tried again (tests shorten the waits); download threads made
    // after the call follow it.
    void set_download_retry(download_retry retry) noexcept { download_retry_ = retry; }

Q_SIGNALS:
    void update_failed(std::string reason, morvek::core::update_failure_t kind);
    void update_ok(bool needs_restart);
    void report_progress(int step_progress_percent, int step, int total_steps, int64_t disk_current,
                         int64_t disk_total, int64_t network_current, int64_t network_total);
    void report_clientdata_version(std::optional<std::string> expected, std::optional<std::string> current,
                                   bool is_dirty);
    void report_launcherdata_version(std::optional<std::string> expected, std::optional<std::string> current,
                                     bool is_dirty);
    void remote_db_ready(std::shared_ptr<morvek::core::patchdb> remote_db);
    void data_blocks_ready(std::unordered_map<std::string, morvek::core::shared_bytes> blocks);
    void exe_update_ready(std::vector<uint8_t> data, std::vector<uint8_t> signature, std::string served_name,
                          std::filesystem::path filename);
    void start_downloaders();
    void stop_downloaders();

private:
    using patch_thread = utils::thread_owner<updater_patch_worker, worker_thread>;
    using download_thread = utils::thread_owner<updater_download_worker, worker_thread>;

    // Counters of the progress report, written from the GUI thread and from the patch thread.
    struct progress_state {
        int step = updater_steps::idle;
        int percent = 0;
        std::int64_t disk_current = 0;
        std::int64_t disk_total = 0;
        std::int64_t network_current = 0;
        std::int64_t network_total = 0;
        std::int64_t disk_base = 0;
        std::int64_t network_base = 0;
    };

    void start_client_update();
    void on_db_update_needed(const std::string& filename);
    void on_data_needed(const std::vector<utils::sha1_digest>& ids);
    void on_blocks_taken(int count);
    // Queues waiting blocks while fewer than the window travel.
    void queue_waiting_blocks();
    void on_exe_update_needed();
    void on_remote_db_downloaded(const shared_bytes& jsondata, std::uint64_t tag);
    void on_data_block_downloaded(const std::string& id, const shared_bytes& data, std::uint64_t tag);
    void on_exe_downloaded(std::vector<uint8_t> data, std::vector<uint8_t> signature, std::uint64_t tag);
    void on_launcherdata_version(const std::string& version, bool is_dirty);
    void on_clientdata_version(const std::string& version, bool is_dirty);
    void on_self_update_failed(const std::string& resource, const std::string& error);
    void on_client_update_failed(const std::string& resource, const std::string& error);
    void on_download_failure(const std::string& resource, int errorcode, queue_file_type_t file_type,
                             std::uint64_t tag, const std::string& reason);
    void on_needs_restart();
    void on_client_up_to_date();

    // Run on the patch worker's thread.
    void scan_progress(int step, int processed, int total);
    void patch_progress(int step, std::int64_t still_to_write, std::int64_t total_to_download,
                        std::int64_t total_to_write);

    void connect_phase(updater_patch_worker* worker, bool launcher_phase);
    void detach_patch_worker();
    void end_patch_worker();
    void ensure_download_threads();
    void start_download_thread();
    void stop_download_threads();
    void enqueue_download(std::string resource, queue_file_type_t type, std::string id,
                          std::int64_t announced_size = 0);
    void clear_queue();
    void fail(int log_level_mask, const std::string& reason, bool stop_threads,
              update_failure_t kind = update_failure_t::on_this_machine);
    void set_step(int step, int percent);
    // Emits the report of the state as it is; call without the progress lock held.
    void report();

    std::shared_ptr<context> context_;
    mutable std::mutex progress_mutex_;
    progress_state progress_;
    // The patch worker of the current phase with its thread, possibly none.
    std::unique_ptr<patch_thread> patch_;
    std::optional<clientupdate_shortdata> update_info_;
    bool rescan_ = false;
    std::vector<std::unique_ptr<download_thread>> downloads_;
    std::shared_ptr<download_queue> queue_;
    std::shared_ptr<std::mutex> queue_mutex_;
    // Blocks waiting, queued or being downloaded in this phase.
    std::unordered_set<utils::sha1_digest, utils::sha1_digest_hash> requested_ids_;
    // Blocks asked for and not queued yet: downloads must not run ahead of the patch worker, or
    // every block would wait in memory.
    std::deque<utils::sha1_digest> waiting_ids_;
    // Blocks queued, being downloaded, or delivered and not yet taken by the patch worker.
    std::size_t blocks_in_transit_ = 0;
    std::int64_t largest_block_ = 0;
    // The block size of this phase's remote database: no block reply may be longer.
    std::int64_t announced_block_size_ = 0;

    // Names the run and phase; whatever carries another tag is late and dropped.
    std::uint64_t tag_ = 0;
    bool exe_requested_ = false;
    std::filesystem::path launcher_executable_;
    transfer_limits transfer_limits_;
    download_retry download_retry_;
};

} // namespace morvek::core
