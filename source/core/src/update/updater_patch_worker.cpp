#include "core/src/update/updater_patch_worker.h"

#include "platform/src/disk_space.h"
#include "utils/src/format.h"
#include "utils/src/format_size.h"
#include "utils/src/log/log.h"
#include "utils/src/sha1_digest.h"

#include <QThread>

namespace morvek::core {

namespace {

// How many deliveries with wrong data (a remote database that does not fit, blocks whose digest
// differs from their id) a worker lets pass before it gives up.
constexpr std::int32_t tolerated_mismatches = 3;

} // namespace

updater_patch_worker::updater_patch_worker(QThread* thread, std::filesystem::path root,
                                           std::filesystem::path local_db,
                                           std::string expected_version, bool rescan,
                                           std::shared_ptr<file_filter_list> filters, QObject* parent)
    : QObject(parent)
    , root_(std::move(root))
    , expected_version_(std::move(expected_version))
    , filters_(std::move(filters))
    , rescan_(rescan)
{
    qRegisterMetaType<std::vector<utils::sha1_digest>>("std::vector<morvek::utils::sha1_digest>");
    qRegisterMetaType<std::shared_ptr<patchdb>>("std::shared_ptr<morvek::core::patchdb>");
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::unordered_map<std::string, shared_bytes>>(
        "std::unordered_map<std::string, morvek::core::shared_bytes>");
    // An update summary without filters manages no path: nothing is patched, nothing breaks.
    if (!filters_) filters_ = std::make_shared<file_filter_list>();
    moveToThread(thread);
    patcher_ = std::make_unique<patcher>(root_, root_ / local_db);
}

updater_patch_worker::~updater_patch_worker() = default;

void updater_patch_worker::release_patcher() noexcept
{
    patcher_.reset();
}

void updater_patch_worker::fail(const std::string& resource, const std::string& error)
{
    finished_ = true;
    Q_EMIT failed(resource, error);
}

bool updater_patch_worker::acquire_data_lock()
{
    return true;
}

std::filesystem::path updater_patch_worker::data_folder() const
{
    return root_;
}

std::string updater_patch_worker::reason_or(std::string fallback) const
{
    const auto& reason = patcher_->last_failure();
    return reason.empty() ? fallback : reason;
}

bool updater_patch_worker::has_room()
{
    const auto disk = platform::disk_space_of(data_folder());
    // A disk that cannot tell is given the benefit of the doubt; a write that fails says why.
    if (!disk) return true;
    const auto needed = patcher_->disk_growth(static_cast<std::int64_t>(disk->allocation_unit));
    if (needed <= 0 || static_cast<std::uint64_t>(needed) <= disk->available) return true;
    const auto locale = utils::system_number_locale();
    const auto size = [&locale](std::int64_t bytes) { return utils::format_size(bytes, "B", 0, 6, 2, locale); };
    fail("Patching", utils::format("Not enough free space on the disk: {} to write, {} free", size(needed),
                                   size(static_cast<std::int64_t>(std::min<std::uint64_t>(disk->available, INT64_MAX)))));
    return false;
}

patcher::scan_callback updater_patch_worker::scan_callback()
{
    return [this](const std::uint32_t& processed, const std::uint32_t& total) {
        Q_EMIT scan_progress(static_cast<int>(processed), static_cast<int>(total));
    };
}

patcher::patch_callback updater_patch_worker::patch_callback()
{
    return [this](const std::uint32_t& outdated, const std::int64_t& missing, const std::int64_t& pending) {
        const std::int64_t to_download = totals_ ? totals_->total_to_download : 0;
        const std::int64_t to_write = totals_ ? totals_->total_to_write : 0;
        Q_EMIT patch_progress(static_cast<int>(outdated), missing, missing + pending, to_download, to_write);
    };
}

void updater_patch_worker::start()
{
    load_db();
}

void updater_patch_worker::load_db()
{
    if (finished_) return;
    if (rescan_) {
        // The database is built anew and not read; what its cut-short saves left goes all the same.
        patcher_->remove_save_leftovers();
        Q_EMIT db_update_needed(db_file_name());
        return;
    }
    auto loaded = patcher_->load_local_db();
    if (loaded) {
        const auto local = patcher_->local_db_version();
        if (local.version == expected_version_ && !local.is_dirty) {
            Q_EMIT localdb_version_detected(local.version, false);
            Q_EMIT loaddb_step_completed();
        } else {
            Q_EMIT localdb_version_detected(local.version, local.is_dirty);
            Q_EMIT db_update_needed(db_file_name());
        }
        return;
    }
    const auto error = loaded.error();
    if (error == utils::error::file_not_found || error == utils::error::parse_failed) {
        Q_EMIT localdb_version_detected("", false);
        Q_EMIT db_update_needed(db_file_name());
    } else if (error == utils::error::directory_not_found) {
        fail("Loading metadata", "Directory not found");
    } else {
        fail("Loading metadata", "Unknown error");
    }
}

void updater_patch_worker::set_remote_db(std::shared_ptr<patchdb> remote_db)
{
    if (finished_) return;
    auto adopted = patcher_->set_remote_db(std::move(remote_db));
    if (adopted) {
        remote_db_set_ = true;
        Q_EMIT loaddb_step_completed();
        return;
    }
    const auto error = adopted.error();
    if (error == utils::error::parse_failed) {
        fail("Loading patch information", "Invalid patch data");
    } else if (error == utils::error::directory_not_found) {
        fail("Loading patch information", "Directory not found");
    } else if (error == utils::error::data_mismatch) {
        // No local database yet, or another block size: the patcher has adopted the remote one
        // all the same and the scan rebuilds the local one from it.
        if (mismatch_count_++ < tolerated_mismatches) {
            remote_db_set_ = true;
            Q_EMIT loaddb_step_completed();
        } else {
            fail("Loading patch information", "Incompatible patch data");
        }
    } else {
        fail("Loading patch information", "Unknown error");
    }
}

void updater_patch_worker::scan()
{
    if (finished_) return;
    auto scanned = patcher_->scan_local_files(rescan_, *filters_, scan_callback());
    if (!scanned) {
        const auto error = scanned.error();
        if (error == utils::error::parse_failed || error == utils::error::data_mismatch) {
            if (!remote_db_set_) {
                Q_EMIT localdb_version_detected("", true);
                Q_EMIT db_update_needed(db_file_name());
            } else {
                fail("Scanning files", reason_or("Unknown error"));
            }
        } else if (error == utils::error::directory_not_found) {
            fail("Scanning files", "Directory not found");
        } else if (error == utils::error::invalid_argument) {
            fail("Scanning files", "Unexpected error");
        } else {
            fail("Scanning files", reason_or("Unknown error"));
        }
        return;
    }

    // Taking in blocks from local files may already write them: the lock comes first.
    const auto before = patcher_->missing_sizes();
    const bool has_work = before.missing_bytes > 0 || before.pending_bytes > 0 || before.outdated_files > 0;
    if (has_work && !acquire_data_lock()) {
        totals_.reset();
        Q_EMIT scan_step_completed();
        return;
    }

    if (auto reused = patcher_->reuse_local_blocks(patch_callback()); !reused) {
        fail("Patching", reason_or("Unknown error"));
        return;
    }

    const auto sizes = patcher_->missing_sizes();
    if (!has_room()) return;
    if (sizes.missing_bytes > 0 || sizes.pending_bytes > 0) {
        totals_ = totals_t{sizes.missing_bytes + sizes.pending_bytes, sizes.missing_bytes, 0};
        Q_EMIT patch_progress(0, sizes.missing_bytes, sizes.missing_bytes + sizes.pending_bytes,
                              totals_->total_to_download, totals_->total_to_write);
    } else {
        totals_.reset();
    }

    // The patcher keeps what is still missing, a bit a block; the list asked for is not kept here.
    if (patcher_->missing_count() == 0) {
        Q_EMIT scan_step_completed();
    } else {
        Q_EMIT data_needed(patcher_->missing_blocks());
    }
}

void updater_patch_worker::apply_data_blocks(const std::unordered_map<std::string, shared_bytes>& blocks)
{
    if (finished_) return;
    // However this delivery ends, its blocks no longer travel.
    struct taken_report {
        updater_patch_worker* worker;
        int count;
        ~taken_report() { Q_EMIT worker->blocks_taken(count); }
    } taken{this, static_cast<int>(blocks.size())};
    if (patcher_->missing_count() == 0) return;
    std::vector<utils::sha1_digest> rejected;
    for (const auto& [id, data] : blocks) {
        if (!data) continue;
        const auto digest = utils::sha1_digest::from_hex(id);
        // A late or repeated delivery.
        if (!patcher_->is_missing(digest)) continue;
        // The last holder of the bytes hands them over; they are copied only while someone else
        // still holds them.
        auto accepted = data.use_count() == 1 ? patcher_->accept_block(digest, std::move(*data), patch_callback())
                                              : patcher_->accept_block(digest, *data, patch_callback());
        if (accepted) continue;
        if (accepted.error() != utils::error::data_mismatch) {
            fail("Patching", reason_or("Unknown error"));
            return;
        }
        rejected.push_back(digest);
    }
    if (!rejected.empty()) {
        MORVEK_LOG_WARNING("{} downloaded block(s) did not match their id", rejected.size());
        if (mismatch_count_++ >= tolerated_mismatches) {
            fail("Patching", utils::format("{} file errors occurred for {} times", rejected.size(),
                                           tolerated_mismatches));
            return;
        }
    }
    if (patcher_->missing_count() == 0) {
        Q_EMIT scan_step_completed();
    } else if (!rejected.empty()) {
        // Only these need another download; the others are still on their way. Sending the whole
        // remaining set after every delivery would cost the square of the block count.
        Q_EMIT data_needed(rejected);
    }
}

void updater_patch_worker::flush()
{
    if (finished_) return;
    if (acquire_data_lock()) {
        auto flushed = patcher_->flush(patch_callback());
        if (!flushed) {
            fail("Patching", reason_or(flushed.error() == utils::error::win32_object_failed
                                           ? "An I/O error occurred while synchronizing the data to disk"
                                           : "An error occurred while synchronizing data to disk"));
            return;
        }
    }
    const auto local = patcher_->local_db_version();
    Q_EMIT localdb_version_detected(local.version, local.is_dirty);
    Q_EMIT flush_step_completed();
}

} // namespace morvek::core
