#pragma once

#include "core/src/update/download_request.h"
#include "core/src/patch/file_filter.h"
#include "core/src/patch/patchdb.h"
#include "core/src/patch/patcher.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QThread;

namespace morvek::core {

// Brings one data set up to date on a thread of its own: load the local patch database, get the
// remote one when needed, scan and compare, ask for the missing blocks, take them in, flush. It
// owns its patcher and speaks to the updater only through signals.
class updater_patch_worker : public QObject {
    Q_OBJECT

public:
    struct totals_t {
        std::int64_t total_to_write = 0;
        std::int64_t total_to_download = 0;
        std::uint32_t outdated_count = 0;
    };

    updater_patch_worker(QThread* thread, std::filesystem::path root, std::filesystem::path local_db,
                         std::string expected_version, bool rescan,
                         std::shared_ptr<file_filter_list> filters, QObject* parent = nullptr);
    ~updater_patch_worker() override;

    void start();
    void set_remote_db(std::shared_ptr<morvek::core::patchdb> remote_db);
    void apply_data_blocks(const std::unordered_map<std::string, morvek::core::shared_bytes>& blocks);
    void scan();
    void flush();

    virtual std::string db_file_name() const = 0;
    // Whether this worker may write its data set now.
    virtual bool acquire_data_lock();
    // The folder whose disk takes the data set's files.
    virtual std::filesystem::path data_folder() const;

    const std::filesystem::path& root() const noexcept { return root_; }

Q_SIGNALS:
    void failed(std::string resource, std::string error);
    void up_to_date();
    void db_update_needed(std::string filename);
    // After the scan: every block to fetch. After a delivery: only the blocks that it brought
    // with wrong data and that must be fetched again.
    void data_needed(std::vector<morvek::utils::sha1_digest> block_list);
    void scan_progress(int processed_files, int total_files);
    void patch_progress(int outdated_files_count, int64_t missing_blocks_size,
                        int64_t pending_blocks_size, int64_t total_missing_blocks_size,
                        int64_t total_pending_blocks_size);
    void localdb_version_detected(std::string version, bool is_dirty);
    // A delivery of blocks has been dealt with (taken in, rejected or dropped): the updater lets
    // that many more blocks travel.
    void blocks_taken(int count);
    void loaddb_step_completed();
    void scan_step_completed();
    void flush_step_completed();

protected:
    patcher& engine() noexcept { return *patcher_; }
    // Destroys the patcher now, with its final flush: subclasses whose writes need a lock call it
    // while they still hold the lock.
    void release_patcher() noexcept;
    // Ends the worker: later deliveries find nothing to do.
    void fail(const std::string& resource, const std::string& error);
    bool finished() const noexcept { return finished_; }

private:
    void load_db();
    // The patcher's reason for its last failure, or the fallback when it gave none.
    std::string reason_or(std::string fallback) const;
    // Fails the worker, before anything is downloaded, when the disk cannot take what is to be
    // written.
    // False, after failing the update, when the disk cannot hold the outdated files.
    bool has_room();
    patcher::scan_callback scan_callback();
    patcher::patch_callback patch_callback();

    std::filesystem::path root_;
    std::unique_ptr<patcher> patcher_;
    std::string expected_version_;
    std::optional<totals_t> totals_;
    bool remote_db_set_ = false;
    std::int32_t mismatch_count_ = 0;
    std::shared_ptr<file_filter_list> filters_;
    bool rescan_ = false;
    bool finished_ = false;
};

} // namespace morvek::core
