/*
 * Drives one update run in two phases on patch worker threads: first the launcher's own data
 * through check_for_update, then the game data through start_client_update once the launcher phase
 * reports up to date. Patch workers ask for a remote database, data blocks or an executable. The
 * updater puts these requests in a download_queue guarded by queue_mutex_, wakes three download
 * threads, and sends what they deliver back to the worker through its own signals. tag_ stamps
 * every connection and queued request, so late signals from a stopped run or an earlier phase are
 * dropped. Block downloads are held to a window of blocks in transit, which frees up as the worker
 * reports blocks taken, and progress counters sit under progress_mutex_ because patch progress
 * arrives directly on the worker's thread.
 */
#include "core/src/update/updater.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/config/launcher_files.h"
#include "core/src/patch/patchdb_reader.h"
#include "core/src/system/sysinfo.h"
#include "core/src/update/updater_client_patch_worker.h"
#include "core/src/update/updater_download_worker.h"
#include "core/src/update/updater_self_patch_worker.h"
#include "platform/src/executable_path.h"
#include "utils/src/log/log.h"

#include <QTimer>

#include <algorithm>
#include <string_view>

namespace morvek::core {

namespace {

// The patch handlers report again only after this many more bytes were written, unless the
// percentage moved.
constexpr std::int64_t disk_report_granularity = 4096;

// How much may be on its way to the patch worker at a time: enough to keep three downloads busy
// while the worker writes a batch, little beside the patcher's own buffer of 256 blocks. Until the
// first block shows their size, and for very large blocks, a few blocks per download thread.
constexpr std::int64_t max_bytes_in_transit = 16 * 1024 * 1024;
// With three download threads this is six blocks: the window used before any block size is known,
// and its floor for very large blocks.
constexpr std::size_t min_blocks_in_transit = 2 * updater::download_thread_count;

} // namespace

updater::updater(std::shared_ptr<context> context)
    : context_(std::move(context))
    , queue_(std::make_shared<download_queue>())
    , queue_mutex_(std::make_shared<std::mutex>())
{
    // Registered by name so these types can cross the queued connections between the worker
    // threads and this object.
    qRegisterMetaType<std::optional<std::string>>("std::optional<std::string>");
    qRegisterMetaType<int64_t>("int64_t");
    qRegisterMetaType<update_failure_t>("morvek::core::update_failure_t");
    // Prefers the running program's own path. The configured launcher folder is used only when
    // that path is unavailable, and without a configuration the path stays empty until
    // set_launcher_executable.
    if (auto own = platform::executable_path()) {
        launcher_executable_ = *own;
    } else if (context_ && context_->configuration()) {
        launcher_executable_ = context_->configuration()->launcher_directory() / launcher_files::executable;
    }
}

updater::~updater()
{
    // Disconnects and ends every worker thread before this object's slots go away.
    stop();
}

std::optional<clientupdate_shortdata> updater::update_info() const
{
    return update_info_;
}

void updater::set_launcher_executable(std::filesystem::path file)
{
    launcher_executable_ = std::move(file);
}

// --- runs and phases ----------------------------------------------------------------------------

void updater::check_for_update(const clientupdate_shortdata& info, version_triple current, bool rescan)
{
    const auto& [major, minor, patch] = current;
    const auto& [server_major, server_minor, server_patch] = info.launcher_ver;
    MORVEK_LOG_INFO("Starting check for update (lv: {}.{}.{} => {}.{}.{}, ld: {}, gd: {})", major, minor,
                    patch, server_major, server_minor, server_patch, info.launcherdata_rev, info.gamedata_rev);
    // stop bumps tag_ first, so anything still queued from an earlier run is ignored once this run
    // starts.
    stop();
    update_info_ = info;
    rescan_ = rescan;

    // Tuple comparison is lexicographic: current 1.2.9 against server 1.3.0 compares 2 < 3 and
    // asks for the executable, even though 9 > 0.
    const bool needs_exe_update = current < info.launcher_ver;
    patch_ = std::make_unique<patch_thread>(std::in_place_type<updater_self_patch_worker>,
                                            context_->configuration()->launcher_directory(),
                                            info.launcherdata_rev, rescan, info.launcherdata_filters,
                                            needs_exe_update, nullptr);
    patch_->start();
    {
        std::lock_guard lock(progress_mutex_);
        // A fresh state zeroes the bases too, so a new run's byte counts start from nothing.
        progress_ = progress_state{};
        progress_.step = updater_steps::check_started;
    }
    // Connected before start is posted, so no early signal of the worker is missed.
    connect_phase(patch_->worker(), true);
    // singleShot with the worker as context runs start in the worker thread's event loop, after
    // the connections above exist.
    QTimer::singleShot(0, patch_->worker(), &updater_patch_worker::start);
    report();
}

void updater::start_client_update()
{
    // Detach must come before end_patch_worker, because ending the thread deletes the worker and
    // its connections could no longer be cut by pointer.
    detach_patch_worker();
    end_patch_worker();
    requested_ids_.clear();
    clear_queue();
    // A new tag for the game-data phase drops launcher-phase blocks and signals still in flight.
    // The download threads stay and serve this phase.
    ++tag_;
    exe_requested_ = false;
    if (!update_info_) return;

    patch_ = std::make_unique<patch_thread>(std::in_place_type<updater_client_patch_worker>,
                                            context_->configuration()->launcher_directory(),
                                            update_info_->gamedata_rev, rescan_, update_info_->gamedata_filters,
                                            nullptr);
    patch_->start();
    {
        std::lock_guard lock(progress_mutex_);
        progress_.step = updater_steps::gamedata_started;
        // The launcher phase's totals become bases, so reported byte counts keep growing across
        // phases. If the launcher phase wrote 5 MB, then 2 MB written of 40 MB in this phase is
        // reported as 7 of 45 MB.
        progress_.disk_base = progress_.disk_total;
        progress_.network_base = progress_.network_total;
        progress_.disk_current = progress_.disk_total = 0;
        progress_.network_current = progress_.network_total = 0;
    }
    connect_phase(patch_->worker(), false);
    QTimer::singleShot(0, patch_->worker(), &updater_patch_worker::start);
    report();
}

void updater::stop()
{
    // Everything that is still under way or waiting belongs to the run that ends here.
    ++tag_;
    exe_requested_ = false;
    // Queued requests are dropped before the download threads are told to stop, so no worker picks
    // up new work on its way out.
    clear_queue();
    detach_patch_worker();
    if (patch_) patch_->request_stop();
    stop_download_threads();
    end_patch_worker();
    // Emptied so a later run fetches every block again instead of treating it as already
    // requested.
    requested_ids_.clear();
}

void updater::detach_patch_worker()
{
    // Only before its thread is told to quit: a worker is deleted as its thread ends.
    if (!patch_ || patch_->thread().isFinished()) return;
    // Both directions are cut: late signals from the worker to this object, and later emits such
    // as remote_db_ready or data_blocks_ready toward it.
    QObject::disconnect(patch_->worker(), nullptr, this, nullptr);
    QObject::disconnect(this, nullptr, patch_->worker(), nullptr);
}

void updater::end_patch_worker()
{
    // The worker goes with its thread: its patcher writes what it still buffers, and the game-data
    // lock is released after that.
    patch_.reset();
}

void updater::connect_phase(updater_patch_worker* worker, bool launcher_phase)
{
    // Signals of a worker of an earlier phase or run can still be queued when it is gone; the tag
    // they were connected under tells them apart.
    const std::uint64_t tag = tag_;
    // Copies the tag by value, so each lambda remembers the phase it was connected in and compares
    // it with the live tag_ when it runs.
    const auto current = [this, tag] { return tag == tag_; };

    // Both phases report the same events; each phase has its own answer to them.
    const auto on_failed = launcher_phase ? &updater::on_self_update_failed : &updater::on_client_update_failed;
    // In the launcher phase up_to_date leads on to the game-data phase; only the game-data phase's
    // up_to_date ends the run with success.
    const auto on_up_to_date = launcher_phase ? &updater::start_client_update : &updater::on_client_up_to_date;
    const auto on_version = launcher_phase ? &updater::on_launcherdata_version : &updater::on_clientdata_version;
    connect(worker, &updater_patch_worker::failed, this,
            [this, current, on_failed](const std::string& resource, const std::string& error) {
                if (current()) (this->*on_failed)(resource, error);
            });
    connect(worker, &updater_patch_worker::up_to_date, this, [this, current, on_up_to_date] {
        if (current()) (this->*on_up_to_date)();
    });
    connect(worker, &updater_patch_worker::localdb_version_detected, this,
            [this, current, on_version](const std::string& version, bool dirty) {
                if (current()) (this->*on_version)(version, dirty);
            });
    if (launcher_phase) {
        auto* self = static_cast<updater_self_patch_worker*>(worker);
        connect(self, &updater_self_patch_worker::exe_update_needed, this, [this, current] {
            if (current()) on_exe_update_needed();
        });
        connect(self, &updater_self_patch_worker::needs_restart, this, [this, current] {
            if (current()) on_needs_restart();
        });
        // Connected without a tag check: on_exe_downloaded only emits for an executable the
        // current self worker asked for, and detach_patch_worker removes this link along with the
        // worker.
        connect(this, &updater::exe_update_ready, self, &updater_self_patch_worker::apply_exe_update);
    }
    connect(worker, &updater_patch_worker::db_update_needed, this, [this, current](const std::string& file) {
        if (current()) on_db_update_needed(file);
    });
    connect(worker, &updater_patch_worker::data_needed, this,
            [this, current](const std::vector<utils::sha1_digest>& ids) {
                if (current()) on_data_needed(ids);
            });
    connect(worker, &updater_patch_worker::blocks_taken, this, [this, current](int count) {
        if (current()) on_blocks_taken(count);
    });

    // Progress is handled on the worker's thread, as it happens.
    const int scan_step = launcher_phase ? updater_steps::launcher_scanning : updater_steps::gamedata_scanning;
    const int patch_step = launcher_phase ? updater_steps::launcher_blocks : updater_steps::gamedata_blocks;
    // Direct connections run on the worker thread, so the counters they touch are guarded by
    // progress_mutex_. They carry no tag because detach cuts them before the worker is dropped.
    connect(worker, &updater_patch_worker::scan_progress, this,
            [this, scan_step](int processed, int total) { scan_progress(scan_step, processed, total); },
            Qt::DirectConnection);
    connect(worker, &updater_patch_worker::patch_progress, this,
            [this, patch_step](int, int64_t, int64_t still_to_write, int64_t total_to_download,
                               int64_t total_to_write) {
                patch_progress(patch_step, still_to_write, total_to_download, total_to_write);
            },
            Qt::DirectConnection);

    // Queued into the worker thread. Only the worker of the current phase is connected, because
    // detach cut the earlier one.
    connect(this, &updater::remote_db_ready, worker, &updater_patch_worker::set_remote_db);
    connect(this, &updater::data_blocks_ready, worker, &updater_patch_worker::apply_data_blocks);
}

// --- downloads ----------------------------------------------------------------------------------

void updater::ensure_download_threads()
{
    // Download threads are made once and reused for both phases. Only stop clears them.
    if (!downloads_.empty()) return;
    for (int i = 0; i < download_thread_count; ++i) start_download_thread();
}

void updater::start_download_thread()
{
    // Every thread shares queue_ and queue_mutex_, and copies the transfer limits and retry policy
    // as they are now. Changing them later affects only threads made afterwards.
    auto& download = *downloads_.emplace_back(std::make_unique<download_thread>(
        context_->configuration()->default_patch_url(), context_->sysinfo()->user_agent(), queue_mutex_, queue_,
        nullptr, transfer_limits_, download_retry_));
    download.start();

    auto* worker = download.worker();
    connect(this, &updater::start_downloaders, worker, &updater_download_worker::start);
    connect(this, &updater::stop_downloaders, worker, &updater_download_worker::stop);
    // Results come back with the tag of the request they served, and each handler compares it with
    // tag_ itself.
    connect(worker, &updater_download_worker::download_failure, this, &updater::on_download_failure);
    connect(worker, &updater_download_worker::remote_db_json_downloaded, this, &updater::on_remote_db_downloaded);
    connect(worker, &updater_download_worker::data_block_downloaded, this, &updater::on_data_block_downloaded);
    connect(worker, &updater_download_worker::exe_downloaded, this, &updater::on_exe_downloaded);
}

void updater::stop_download_threads()
{
    if (downloads_.empty()) return;
    // Emitted while the workers are still connected, so each one is told to stop before it is cut
    // off from this object.
    Q_EMIT stop_downloaders();
    // A download under way ends with its thread's event loop; the worker then reports nothing.
    for (auto& download : downloads_) {
        QObject::disconnect(download->worker(), nullptr, this, nullptr);
        download->request_stop();
    }
    // The owners are released here, which ends each thread.
    downloads_.clear();
}

void updater::clear_queue()
{
    // Only the shared queue needs the lock; the window counters are touched only on this object's
    // thread.
    waiting_ids_.clear();
    blocks_in_transit_ = 0;
    largest_block_ = 0;
    // Reset so the next phase caps its blocks by its own remote database, not by the last one.
    announced_block_size_ = 0;
    std::lock_guard lock(*queue_mutex_);
    queue_->clear();
}

void updater::enqueue_download(std::string resource, queue_file_type_t type, std::string id,
                               std::int64_t announced_size)
{
    std::lock_guard lock(*queue_mutex_);
    // The request carries the current tag_, which the download worker sends back with its result
    // so stale results can be recognised.
    queue_->push_back(download_request{std::move(resource), type, std::move(id), tag_, announced_size});
}

void updater::on_db_update_needed(const std::string& filename)
{
    ensure_download_threads();
    // A database request has no block id and no announced size; the default size is 0.
    enqueue_download(patchdb_resource(filename), queue_file_type_t::remote_db_json, {});
    Q_EMIT start_downloaders();
}

void updater::on_data_needed(const std::vector<utils::sha1_digest>& ids)
{
    if (ids.empty()) return;
    ensure_download_threads();
    {
        std::lock_guard lock(progress_mutex_);
        // The first block request moves the step from scanning to downloading blocks and restarts
        // its percentage at 0.
        if (progress_.step == updater_steps::launcher_scanning) {
            progress_.step = updater_steps::launcher_blocks;
            progress_.percent = 0;
        } else if (progress_.step == updater_steps::gamedata_scanning) {
            progress_.step = updater_steps::gamedata_blocks;
            progress_.percent = 0;
        }
    }
    for (const auto& id : ids) {
        // A block still waiting, queued or under download is not fetched twice; one that came and
        // was rejected is no longer here and is fetched again.
        if (requested_ids_.insert(id).second) waiting_ids_.push_back(id);
    }
    queue_waiting_blocks();
}

void updater::on_blocks_taken(int count)
{
    // Clamped in both directions: a negative count counts as 0, and with 3 blocks in transit a
    // count of 5 leaves 0 rather than wrapping the unsigned counter.
    blocks_in_transit_ -= std::min(blocks_in_transit_, static_cast<std::size_t>(std::max(count, 0)));
    queue_waiting_blocks();
}

void updater::queue_waiting_blocks()
{
    // With a largest block of 1 MiB the window is 16 blocks. With 4 MiB it is 4, raised to the
    // floor of 6, and before any block has arrived it is 6.
    const std::size_t window =
        largest_block_ > 0 ? std::max<std::size_t>(min_blocks_in_transit,
                                                    static_cast<std::size_t>(max_bytes_in_transit / largest_block_))
                           : min_blocks_in_transit;
    bool queued = false;
    while (blocks_in_transit_ < window && !waiting_ids_.empty()) {
        const std::string id = waiting_ids_.front().to_hex();
        waiting_ids_.pop_front();
        // Passes the phase's block size from the remote database, or 0 if that database has not
        // been read yet.
        enqueue_download(block_resource(id), queue_file_type_t::data_block, id, announced_block_size_);
        ++blocks_in_transit_;
        queued = true;
    }
    // One wake-up for the whole batch: the workers take everything queued once they run.
    if (queued) Q_EMIT start_downloaders();
}

void updater::on_exe_update_needed()
{
    if (!update_info_) return;
    ensure_download_threads();
    set_step(updater_steps::launcher_downloading, 0);
    // Only a delivery that arrives while this flag is set is passed on to the self worker.
    exe_requested_ = true;
    const auto& [major, minor, patch] = update_info_->launcher_ver;
    enqueue_download(launcher_resource(major, minor, patch), queue_file_type_t::exe, {});
    Q_EMIT start_downloaders();
}

void updater::on_remote_db_downloaded(const shared_bytes& jsondata, std::uint64_t tag)
{
    if (tag != tag_) return;
    // Null data is parsed as an empty view instead of being dereferenced.
    auto db = read_patchdb_text(jsondata ? std::string_view(reinterpret_cast<const char*>(jsondata->data()),
                                                            jsondata->size())
                                         : std::string_view());
    if (db) {
        // Stored before the database goes to the worker, so every block it asks for afterwards is
        // queued with this size.
        announced_block_size_ = (*db)->block_size;
        Q_EMIT remote_db_ready(std::move(*db));
        return;
    }
    // Only a parse failure's own message reaches the user; any other error gets a generic text.
    const std::string reason = db.error().code == utils::error::parse_failed
                                   ? "Patch info download error: " + db.error().message
                                   : std::string("Patch info download error: Unknown error");
    MORVEK_LOG_ERROR("{}", reason);
    // Counted as a server failure, so the user can be told that trying again later may work.
    Q_EMIT update_failed(reason, update_failure_t::from_the_server);
}

void updater::on_data_block_downloaded(const std::string& id, const shared_bytes& data, std::uint64_t tag)
{
    // erase returns 0 for a block that was not requested in this phase or has already been
    // delivered, so duplicates and strays are dropped here.
    if (tag != tag_ || !data || requested_ids_.erase(utils::sha1_digest::from_hex(id)) == 0) return;

    const auto size = static_cast<std::int64_t>(data->size());
    // A larger block shrinks the window in queue_waiting_blocks from the next call on.
    largest_block_ = std::max(largest_block_, size);
    bool changed = false;
    {
        std::lock_guard lock(progress_mutex_);
        // The percentage already includes this block. With network_current at 3 MB, a 1 MB block
        // and both totals at 10 MB, it is 4 * 100 / 20 = 20.
        const std::int64_t done = progress_.disk_current + progress_.network_current + size;
        const std::int64_t all = std::max<std::int64_t>(progress_.disk_total + progress_.network_total, 1);
        const int percent = static_cast<int>(done * 100 / all);
        progress_.network_current += size;
        if (percent != progress_.percent) {
            progress_.percent = percent;
            changed = true;
        }
    }
    if (changed) report();

    // Each block is sent on its own as a one-entry map. Its slot in the window stays taken until
    // the worker reports blocks_taken.
    std::unordered_map<std::string, shared_bytes> blocks;
    blocks.emplace(id, data);
    Q_EMIT data_blocks_ready(std::move(blocks));
}

void updater::on_exe_downloaded(std::vector<uint8_t> data, std::vector<uint8_t> signature, std::uint64_t tag)
{
    // Only a self worker that asked for an executable gets one.
    if (tag != tag_ || !exe_requested_ || !update_info_) return;
    // Cleared so that a second delivery of the executable in the same run is dropped.
    exe_requested_ = false;
    // The name asked for, which the signature must cover.
    const auto& [major, minor, patch] = update_info_->launcher_ver;
    // The served name is what the signature must cover. launcher_executable_ is the file on disk
    // that the update replaces.
    Q_EMIT exe_update_ready(std::move(data), std::move(signature), launcher_file_name(major, minor, patch),
                            launcher_executable_);
}

void updater::on_download_failure(const std::string& resource, int, queue_file_type_t, std::uint64_t tag,
                                  const std::string& reason)
{
    if (tag != tag_) return;
    // Any download failure of the current run stops the whole run and is reported as coming from
    // the server.
    fail(utils::to_mask(utils::log_level::warning), utils::format("Download error: {}: {}", resource, reason), true,
         update_failure_t::from_the_server);
}

// --- versions and ends --------------------------------------------------------------------------

void updater::on_launcherdata_version(const std::string& version, bool is_dirty)
{
    if (!update_info_) return;
    MORVEK_LOG_INFO("Launcherdata version: {} / {}:{}", update_info_->launcherdata_rev, version, is_dirty);
    // An empty local version is reported as nullopt.
    Q_EMIT report_launcherdata_version(update_info_->launcherdata_rev,
                                       version.empty() ? std::nullopt : std::optional<std::string>(version),
                                       is_dirty);
}

void updater::on_clientdata_version(const std::string& version, bool is_dirty)
{
    if (!update_info_) return;
    MORVEK_LOG_INFO("Clientdata version: {} / {}:{}", update_info_->gamedata_rev, version, is_dirty);
    Q_EMIT report_clientdata_version(update_info_->gamedata_rev,
                                     version.empty() ? std::nullopt : std::optional<std::string>(version),
                                     is_dirty);
}

void updater::on_self_update_failed(const std::string& resource, const std::string& error)
{
    // Uses the default kind, on_this_machine, unlike download failures.
    fail(utils::to_mask(utils::log_level::warning), utils::format("Self update error: {}: {}", resource, error), true);
}

void updater::on_client_update_failed(const std::string& resource, const std::string& error)
{
    fail(utils::to_mask(utils::log_level::warning), utils::format("Client update error: {}: {}", resource, error),
         true);
}

void updater::on_needs_restart()
{
    // Threads are stopped before the result goes out, so whoever handles update_ok finds nothing
    // still running.
    stop();
    Q_EMIT update_ok(true);
}

void updater::on_client_up_to_date()
{
    stop();
    // This is the only path that ends a run at finished with 100 percent.
    set_step(updater_steps::finished, 100);
    Q_EMIT update_ok(false);
}

void updater::fail(int log_level_mask, const std::string& reason, bool stop_threads, update_failure_t kind)
{
    // Stopping first detaches the worker, so none of its direct progress reports can overwrite the
    // failed step afterwards.
    if (stop_threads) stop();
    set_step(updater_steps::failed, 0);
    // Only a mask exactly equal to error's logs as an error; every other mask logs as a warning.
    if (log_level_mask == utils::to_mask(utils::log_level::error)) {
        MORVEK_LOG_ERROR("{}", reason);
    } else {
        MORVEK_LOG_WARNING("{}", reason);
    }
    Q_EMIT update_failed(reason, kind);
}

// --- progress -----------------------------------------------------------------------------------

void updater::set_step(int step, int percent)
{
    std::lock_guard lock(progress_mutex_);
    progress_.step = step;
    progress_.percent = percent;
}

void updater::scan_progress(int step, int processed, int total)
{
    {
        std::lock_guard lock(progress_mutex_);
        // Widened to 64 bits before multiplying: 37 of 120 gives 3700 / 120 = 30. A total of 0
        // divides by 1.
        const int percent = static_cast<int>(static_cast<std::int64_t>(processed) * 100
                                             / std::max<std::int64_t>(total, 1));
        // Unchanged reports are skipped, so a fast scan does not flood the GUI thread with queued
        // signals.
        if (progress_.step == step && progress_.percent == percent) return;
        progress_.step = step;
        progress_.percent = percent;
    }
    report();
}

void updater::patch_progress(int step, std::int64_t still_to_write, std::int64_t total_to_download,
                             std::int64_t total_to_write)
{
    {
        std::lock_guard lock(progress_mutex_);
        // Bytes written so far: 10 MB to write with 7 MB still to write gives 3 MB.
        const std::int64_t written = total_to_write - still_to_write;
        // Network and disk progress are combined against both totals: 4 MB downloaded and 2 MB
        // written of 8 + 8 MB gives 600 / 16 = 37.
        const int percent = static_cast<int>((progress_.network_current + written) * 100
                                             / std::max<std::int64_t>(total_to_download + total_to_write, 1));
        const std::int64_t distance = progress_.disk_current > written ? progress_.disk_current - written
                                                                       : written - progress_.disk_current;
        // Skipped only when step, percentage and total are unchanged and the disk count moved less
        // than 4096 bytes: moving from 10000 to 13000 is a distance of 3000 and is not reported.
        if (progress_.step == step && progress_.percent == percent && progress_.disk_total == total_to_write
            && distance < disk_report_granularity) {
            return;
        }
        progress_.step = step;
        progress_.disk_current = written;
        progress_.disk_total = total_to_write;
        progress_.network_total = total_to_download;
        progress_.percent = percent;
    }
    report();
}

void updater::report()
{
    progress_state state;
    {
        std::lock_guard lock(progress_mutex_);
        // Copied under the lock and emitted outside it, so slots connected to report_progress
        // cannot deadlock on progress_mutex_.
        state = progress_;
    }
    // The bases carried over from the launcher phase are added here, so the reported counts never
    // drop when the game-data phase begins.
    Q_EMIT report_progress(state.percent, state.step, updater_steps::total, state.disk_current + state.disk_base,
                           state.disk_total + state.disk_base, state.network_current + state.network_base,
                           state.network_total + state.network_base);
}

} // namespace morvek::core
