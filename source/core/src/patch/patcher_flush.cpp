#include "core/src/patch/block_hasher.h"
#include "platform/src/descriptor.h"
#include "platform/src/file_io.h"
#include "core/src/patch/patcher.h"

#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <QScopeGuard>

namespace morvek::core {

namespace fs = std::filesystem;
using file_entry = patchdb::file_entry;

namespace {

void report(const patcher::patch_callback& callback, std::uint32_t outdated, std::int64_t missing, std::int64_t pending)
{
    if (callback && *callback) (*callback)(outdated, missing, pending);
}

hashed_file empty_file_hash()
{
    hashed_file hashed;
    hashed.checksum = utils::sha1_digest::of(nullptr, 0);
    return hashed;
}

} // namespace

utils::result<void> patcher::accept_block(const utils::sha1_digest& id, const std::vector<std::uint8_t>& data,
                                          patch_callback callback)
{
    return accept_block(id, std::vector<std::uint8_t>(data), std::move(callback));
}

utils::result<void> patcher::accept_block(const utils::sha1_digest& id, std::vector<std::uint8_t>&& data,
                                          patch_callback callback)
{
    if (utils::sha1_digest::of(data) != id) return utils::fail(utils::error::data_mismatch);
    const auto places = remote_index_.places_of(id);
    const bool located = !places.empty();
    // A block taken in twice is buffered once, so it is counted once: the flush settles it once.
    const auto size = static_cast<std::int64_t>(data.size());
    if (buffered_blocks_.try_emplace(id, std::move(data)).second) {
        buffered_bytes_ += size;
        if (located) pending_bytes_ += length_of(places.front());
    }
    // Only a block of the remote list is ever missing.
    if (remove_missing(id)) missing_bytes_ -= length_of(places.front());
    report(callback, static_cast<std::uint32_t>(outdated_files_.size()), missing_bytes_, pending_bytes_);

    const auto elapsed = std::chrono::duration<double>(std::chrono::system_clock::now() - last_flush_).count();
    if (buffered_blocks_.size() >= flush_block_count || buffered_bytes_ >= flush_buffer_bytes
        || static_cast<std::int64_t>(elapsed) >= static_cast<std::int64_t>(flush_interval.count())) {
        return flush(std::move(callback));
    }
    return {};
}

utils::result<void> patcher::write_block(const std::string& path, file_entry& local, const file_entry& remote,
                                         std::int32_t index, const utils::sha1_digest& id,
                                         const std::vector<std::uint8_t>& data)
{
    // The entry follows the file, step by step, and only once each step has been done: whatever
    // fails, the database saved next describes what is on disk as far as it knows it.
    local_db_may_change();
    auto& opened = open_cached(path, true, local.checksum == placeholder_checksum());
    if (!opened.writable) return fail_on(utils::error::win32_object_failed, open_failure_, path);
    // A file takes its size at its first write, so that a flush cut short leaves it as long as it
    // will be; only a shorter file whose last block this flush writes is left to its writes, which
    // end it there.
    const bool writes_reach_its_end = opened.size < remote.size && !remote.blocks.empty()
                                   && buffered_blocks_.contains(remote.blocks.back());
    if (!writes_reach_its_end) {
        if (auto resized = resize_open_file(path, opened, remote.size); !resized) return resized;
    }
    auto differing = differing_blocks_.find(path);
    if (differing == differing_blocks_.end()) {
        // Positions not written yet hold unknown data; the placeholder keeps the saved database
        // readable, where an empty id would not be.
        local.blocks.resize(remote.blocks.size(), placeholder_checksum());
        std::size_t count = 0;
        for (std::size_t i = 0; i < remote.blocks.size(); ++i) count += local.blocks[i] != remote.blocks[i];
        differing = differing_blocks_.emplace(path, count).first;
    }
    local.size = opened.size;

    // At its offset in one call: the file's position is of no use to anything else.
    const auto offset = static_cast<std::int64_t>(local_db_->block_size) * index;
    const auto length = static_cast<std::int64_t>(data.size());
    opened.mtime_ms.reset();
    if (const auto failed = platform::write_at(opened.handle.get(), offset, data.data(), length)) {
        return fail_on(utils::error::win32_object_failed, failed.message(), path);
    }
    opened.size = std::max(opened.size, offset + length);
    local.size = opened.size;

    auto& slot = local.blocks[static_cast<std::size_t>(index)];
    const auto& target = remote.blocks[static_cast<std::size_t>(index)];
    if (slot != target && id == target) --differing->second;
    if (slot == target && id != target) ++differing->second;
    slot = id;
    if (differing->second != 0) return {};
    // Nothing but its size is left to settle, and that only for a file whose recorded blocks
    // differ from what it holds.
    if (auto resized = resize_open_file(path, opened, remote.size); !resized) return resized;
    local.size = opened.size;
    mark_current(path, local, remote, written_time(opened));
    return {};
}

void patcher::mark_current(const std::string& path, file_entry& local, const file_entry& remote,
                           std::optional<QDateTime> written)
{
    local_db_may_change();
    local.checksum = remote.checksum;
    local.state = file_entry::state_current;
    outdated_files_.erase(path);
    differing_blocks_.erase(path);
    if (!files_to_complete_.empty()) files_to_complete_.erase(path);
    close_file(path);
    if (written) local.mtime = std::move(written);
}

utils::result<void> patcher::complete_files()
{
    // Each turn settles the first path, which leaves the set, one way or another, unless the
    // turn fails; no copy of the whole set is made.
    while (!files_to_complete_.empty()) {
        const std::string path = *files_to_complete_.begin();
        const auto local = local_db_ ? local_db_->files.find(path) : decltype(local_db_->files.end()){};
        const auto remote = remote_db_ ? remote_db_->files.find(path) : decltype(remote_db_->files.end()){};
        if (!local_db_ || !remote_db_ || local == local_db_->files.end() || remote == remote_db_->files.end()
            || local->second.state != file_entry::state_outdated) {
            files_to_complete_.erase(path);
            continue;
        }
        std::optional<QDateTime> written;
        {
            auto& opened = open_cached(path, true, local->second.checksum == placeholder_checksum());
            if (!opened.writable) {
                return fail_on(utils::error::win32_object_failed, open_failure_, path);
            }
            if (auto resized = resize_open_file(path, opened, remote->second.size); !resized) return resized;
            written = written_time(opened);
            close_file(path);
        }
        // An empty file holds nothing to read: what it hashes to is known.
        const auto hashed = remote->second.size == 0 ? empty_file_hash()
                                                     : block_hasher::hash(root_ / path, local_db_->block_size);
        if (hashed.error) return fail_on(utils::error::win32_object_failed, hashed.reason, path);
        if (hashed.checksum != remote->second.checksum || hashed.blocks != remote->second.blocks) {
            MORVEK_LOG_ERROR("File {} does not match the remote DB after resizing", path);
            return fail_on(utils::error::data_mismatch, "Content differs from the patch data", path);
        }
        local->second.blocks = remote->second.blocks;
        local->second.size = hashed.size;
        mark_current(path, local->second, remote->second, std::move(written));
    }
    return {};
}

utils::result<void> patcher::delete_extra_files()
{
    // A reuse reads its blocks through the local index, which a deletion empties, and an extra
    // file may be where its blocks come from (a file renamed): deletions wait until it ends, for
    // the next flush.
    if (reusing_) return {};
    for (const auto& path : extra_files_) {
        {
            if (!open_cached(path, true).writable) {
                return fail_on(utils::error::win32_object_failed, open_failure_, path);
            }
            close_file(path);
            std::error_code ec;
            if (!fs::remove(root_ / path, ec) && ec) {
                return fail_on(utils::error::win32_object_failed, ec.message(), path);
            }
        }
        // Folders the deletion leaves empty go too, as far up as the filters manage them.
        auto folder = (root_ / path).parent_path();
        while (true) {
            const auto relative = relative_to_root(folder, root_);
            if (!relative || *relative == ".") break;
            std::error_code ec;
            const auto status = fs::status(folder, ec);
            if (ec || !fs::is_directory(status)) break;
            const bool empty = fs::is_empty(folder, ec);
            if (ec || !empty) break;
            const auto text = patchdb_key_text(*relative);
            if (match_file_filter(filters_, text) != file_filter_type::manage || is_launcher_state(text)) break;
            fs::remove(folder, ec);
            folder = folder.parent_path();
        }
        if (!local_db_) continue;
        if (const auto entry = local_db_->files.find(path); entry != local_db_->files.end()) erase_local_entry(entry);
    }
    extra_files_.clear();
    return {};
}

utils::result<void> patcher::flush(patch_callback callback)
{
    inside_folders_.clear();
    last_failure_.clear();
    for (const auto& [id, data] : buffered_blocks_) {
        const auto places = remote_index_.places_of(id);
        if (places.empty()) {
            MORVEK_LOG_ERROR("Block {} not found in the remote DB", id.to_hex());
            continue;
        }
        for (const auto& place : places) {
            // The remote index names the remote database's own entries.
            const auto& path = place.path();
            const auto local = local_db_ ? local_db_->files.find(path) : decltype(local_db_->files.end()){};
            if (!local_db_ || local == local_db_->files.end()) {
                MORVEK_LOG_ERROR("File {} not found in the local DB", path);
                continue;
            }
            if (local->second.state != file_entry::state_outdated) continue;
            if (auto written = write_block(path, local->second, place.entry(), place.index, id, data); !written) {
                return written;
            }
        }
        pending_bytes_ -= length_of(places.front());
        report(callback, static_cast<std::uint32_t>(outdated_files_.size()), missing_bytes_, pending_bytes_);
    }
    if (auto completed = complete_files(); !completed) return completed;
    buffered_blocks_.clear();
    buffered_bytes_ = 0;

    if (outdated_files_.empty()) {
        if (auto deleted = delete_extra_files(); !deleted) return deleted;
    }
    if (remote_db_ && outdated_files_.empty() && extra_files_.empty() && local_db_) {
        if (local_db_->is_dirty != false) {
            local_db_->is_dirty = false;
            local_db_may_change();
        }
        if (!local_db_saved_) save_local_db();
    }
    last_flush_ = std::chrono::system_clock::now();
    return {};
}

utils::result<void> patcher::reuse_local_blocks(patch_callback callback)
{
    inside_folders_.clear();
    reusing_ = true;
    const auto reuse_ends = qScopeGuard([this] { reusing_ = false; });
    const std::int64_t block_size = local_db_ ? local_db_->block_size : 0;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::max<std::int64_t>(block_size, 0)));
    for (const auto& id : reusable_blocks_) {
        const auto places = local_index_.places_of(id);
        bool taken = false;
        for (const auto& place : places) {
            const auto& file = open_cached(place.path(), false);
            if (!file.handle.is_open()) continue;
            const auto offset = block_size * place.index;
            if (offset >= file.size) continue;
            const auto got = platform::read_at(file.handle.get(), offset, buffer.data(), block_size);
            if (!got || *got < 1) continue;
            const std::vector<std::uint8_t> candidate(buffer.begin(), buffer.begin() + *got);
            if (accept_block(id, candidate, callback)) {
                taken = true;
                break;
            }
        }
        if (!taken && add_missing(id)) missing_bytes_ += length_of(remote_index_.places_of(id).front());
    }
    reusable_blocks_.clear();
    close_read_only_files();
    return {};
}

} // namespace morvek::core
