#include "core/src/patch/block_hasher.h"
#include "platform/src/descriptor.h"
#include "platform/src/file_io.h"
#include "platform/src/file_status.h"
#include "core/src/patch/patcher.h"

#include "utils/src/format.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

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
    if (missing_.remove(id)) missing_bytes_ -= length_of(places.front());
    report(callback, static_cast<std::uint32_t>(outdated_files_.size()), missing_bytes_, pending_bytes_);

    const auto elapsed = std::chrono::duration<double>(std::chrono::system_clock::now() - last_flush_).count();
    if (buffered_blocks_.size() >= flush_block_count || buffered_bytes_ >= flush_buffer_bytes
        || static_cast<std::int64_t>(elapsed) >= static_cast<std::int64_t>(flush_interval.count())) {
        return flush(std::move(callback));
    }
    return {};
}

utils::result<void> patcher::set_file_size(const std::string& path, open_file_cache::file& opened, std::int64_t size)
{
    if (const auto failed = opened.resize(size)) return fail_on(utils::error::win32_object_failed, failed, path);
    return {};
}

utils::result<void> patcher::check_lengths(const std::string& path, std::span<const flush_plan::write> writes)
{
    // A database may name one block at places of different lengths, and only one of them can be
    // right; bytes of another length would shift every block after them in the file.
    for (const auto& item : writes) {
        const auto length = static_cast<std::int64_t>(item.data->size());
        const auto place_length = length_of(*item.place);
        if (length == place_length) continue;
        MORVEK_LOG_ERROR("Block {} holds {} bytes, but its place {} in {} holds {}", item.place->id.to_hex(), length,
                         item.place->index, path, place_length);
        return fail_on(utils::error::win32_object_failed, block_does_not_fit, path);
    }
    return {};
}

utils::result<void> patcher::check_unchanged(const std::string& path, const open_file_cache::file& opened)
{
    // A file missing at the scan and not written since has nothing of it to keep.
    const auto seen = seen_files_.find(path);
    if (seen == seen_files_.end()) return {};
    // A file the open had to create is not the one seen.
    const auto& found = opened.opened_as();
    if (found && *found == seen->second) return {};
    // The blocks the scan found in place may be gone: the file is not written, stays outdated and
    // keeps the database dirty, so that the next start hashes it again.
    const auto now = found.value_or(platform::file_version{});
    MORVEK_LOG_ERROR("File {} changed during the update: {} bytes, time stamp {}, changed at {}; it had {} bytes, "
                     "time stamp {}, changed at {}",
                     path, opened.size(), now.mtime_ms, now.ctime_ns, seen->second.size, seen->second.mtime_ms,
                     seen->second.ctime_ns);
    return fail_on(utils::error::win32_object_failed, changed_meanwhile, path);
}

void patcher::remember_written(const std::string& path, open_file_cache::file& opened)
{
    // What cannot be looked at stays as last known: the next flush then finds the file changed
    // and leaves it for the next start to hash.
    const auto now = opened.now();
    if (!now) return;
    const auto [seen, added] = seen_files_.try_emplace(path, *now);
    if (added) return;
    const auto before = std::exchange(seen->second, *now);
    // Written in place: a link to the file and the file's own name see the same writes.
    if (before.identity == now->identity) remember_under_other_names(path, before, *now);
}

void patcher::remember_under_other_names(const std::string& path, const platform::file_version& before,
                                         const platform::file_version& after)
{
    const auto names = names_seen_.find(before.identity);
    if (names == names_seen_.end()) return;
    for (const auto& name : names->second) {
        if (name == path) continue;
        // A name found otherwise was changed by something else, and stays refused.
        const auto seen = seen_files_.find(name);
        if (seen != seen_files_.end() && seen->second == before) seen->second = after;
    }
}

utils::result<void> patcher::make_own(const std::string& path, open_file_cache::file& opened)
{
    // As the check before this found it: the scan's look, or what the last flush left.
    const auto before = opened.opened_as();
    const auto left = open_files_.take_own_copy(path, opened);
    if (left) {
        // Taking the name off the file that the other names keep moved its change time.
        if (before) remember_under_other_names(path, *before, *left);
        return {};
    }
    const auto& why = left.error();
    if (why != std::errc::permission_denied && why != std::errc::operation_not_permitted) {
        return fail_on(utils::error::win32_object_failed, why, path);
    }
    // The copy is made in the folder, which the player may have closed to new files: that is what
    // to change, not the file.
    const auto& written = opened.reached().empty() ? path : opened.reached();
    const auto cut = written.rfind('/');
    const auto folder = cut == std::string::npos ? utils::path_to_string(root_) : written.substr(0, cut);
    last_failure_ = utils::format("{}: the folder {} does not let the launcher make a file of its own in place of {}, "
                                  "which has other names",
                                  why.message(), folder, written.substr(cut + 1));
    return utils::fail(utils::error::win32_object_failed);
}

std::expected<open_file_cache::file*, std::error_code> patcher::open_to_write(const std::string& path,
                                                                             const file_entry& local)
{
    auto& opened = open_files_.open(path, true, local.checksum == placeholder_checksum());
    if (!opened.writable()) return fail_on(utils::error::win32_object_failed, open_files_.failure(), path);
    if (auto unchanged = check_unchanged(path, opened); !unchanged) return std::unexpected(unchanged.error());
    if (opened.has_other_names()) {
        if (auto made = make_own(path, opened); !made) return std::unexpected(made.error());
    }
    return &opened;
}

utils::result<void> patcher::write_file(flush_plan& plan, std::span<const flush_plan::write> writes,
                                        const patch_callback& callback)
{
    // The remote index names the remote database's own entries.
    const auto& path = writes.front().place->path();
    const auto& remote = writes.front().place->entry();
    const auto listed = local_db_ ? local_db_->files.find(path) : decltype(local_db_->files.end()){};
    if (!local_db_ || listed == local_db_->files.end()) {
        MORVEK_LOG_ERROR("File {} not found in the local DB", path);
        settle_writes(plan, writes, callback);
        return {};
    }
    if (listed->second.state != file_entry::state_outdated) {
        settle_writes(plan, writes, callback);
        return {};
    }
    if (auto fit = check_lengths(path, writes); !fit) return fit;
    // The entry follows the file, step by step, and only once each step has been done: whatever
    // fails, the database saved next describes what is on disk as far as it knows it.
    auto& local = local_db_.change(listed->second);
    // Open only while it is written: each flush opens the file anew, and so finds what is at its
    // name now, whatever took its place meanwhile.
    const auto closes = qScopeGuard([this, &path] { open_files_.close(path); });
    const auto writable = open_to_write(path, local);
    if (!writable) return std::unexpected(writable.error());
    auto& opened = **writable;
    bool completed = false;
    // Whatever the writes left, a failed one's included, is the launcher's own doing: the next
    // flush must not take it for another program's change.
    const auto remembers = qScopeGuard([&] {
        if (!completed) remember_written(path, opened);
    });
    // A file takes its size at its first write, so that a flush cut short leaves it as long as it
    // will be; only a shorter file whose last block is written here is left to the writes, which
    // end it there.
    const auto last_index = static_cast<std::int64_t>(remote.blocks.size()) - 1;
    if (opened.size() > remote.size || writes.back().place->index != last_index) {
        if (auto resized = set_file_size(path, opened, remote.size); !resized) return resized;
    }
    auto [differing, first_write] = differing_blocks_.try_emplace(path, 0);
    if (first_write) {
        // Positions not written yet hold unknown data; the placeholder keeps the saved database
        // readable, where an empty id would not be.
        local.blocks.resize(remote.blocks.size(), placeholder_checksum());
        for (std::size_t i = 0; i < remote.blocks.size(); ++i) differing->second += local.blocks[i] != remote.blocks[i];
    }
    local.size = opened.size();

    const auto block_size = static_cast<std::int64_t>(local_db_->block_size);
    // Pieces go back to back from the run's offset: a shorter one can only end it.
    const auto continues = [block_size](const flush_plan::write& before, const flush_plan::write& next) {
        return next.place->index == before.place->index + 1
            && static_cast<std::int64_t>(before.data->size()) == block_size;
    };
    for (auto run = writes.begin(); run != writes.end();) {
        auto end = std::next(run);
        while (end != writes.end() && continues(*std::prev(end), *end)) ++end;
        plan.pieces.clear();
        for (auto item = run; item != end; ++item) plan.pieces.emplace_back(item->data->data(), item->data->size());
        // At their offset in one call: the file's position is of no use to anything else.
        const auto offset = block_size * run->place->index;
        if (const auto failed = opened.write_at(offset, plan.pieces)) {
            return fail_on(utils::error::win32_object_failed, failed, path);
        }
        local.size = opened.size();
        for (auto item = run; item != end; ++item) {
            auto& slot = local.blocks[static_cast<std::size_t>(item->place->index)];
            const auto& target = remote.blocks[static_cast<std::size_t>(item->place->index)];
            const auto& id = item->place->id;
            if (slot != target && id == target) --differing->second;
            if (slot == target && id != target) ++differing->second;
            slot = id;
        }
        // A report after the last write counts the file among the current ones.
        if (end == writes.end() && differing->second == 0) {
            // Nothing but its size is left to settle, and that only where the file held less
            // than its recorded blocks said.
            if (auto resized = set_file_size(path, opened, remote.size); !resized) return resized;
            local.size = opened.size();
            mark_current(path, local, remote, opened.written_time());
            completed = true;
        }
        settle_writes(plan, {run, end}, callback);
        run = end;
    }
    return {};
}

void patcher::settle_writes(flush_plan& plan, std::span<const flush_plan::write> writes, const patch_callback& callback)
{
    for (const auto& item : writes) {
        auto& block = plan.blocks[item.block];
        if (--block.places_left != 0) continue;
        pending_bytes_ -= block.length;
        report(callback, static_cast<std::uint32_t>(outdated_files_.size()), missing_bytes_, pending_bytes_);
    }
}

void patcher::mark_current(const std::string& path, file_entry& local, const file_entry& remote,
                           std::optional<QDateTime> written)
{
    local.checksum = remote.checksum;
    local.state = file_entry::state_current;
    outdated_files_.erase(path);
    differing_blocks_.erase(path);
    seen_files_.erase(path);
    if (!files_to_complete_.empty()) files_to_complete_.erase(path);
    open_files_.close(path);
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
            const auto closes = qScopeGuard([this, &path] { open_files_.close(path); });
            const auto writable = open_to_write(path, local->second);
            if (!writable) return std::unexpected(writable.error());
            auto& opened = **writable;
            // Until the hash below finds it right, the file is outdated, as its resize left it.
            const auto remembers = qScopeGuard([&] { remember_written(path, opened); });
            if (auto resized = set_file_size(path, opened, remote->second.size); !resized) return resized;
            written = opened.written_time();
        }
        // An empty file holds nothing to read: what it hashes to is known.
        const auto hashed = remote->second.size == 0 ? empty_file_hash()
                                                     : block_hasher::hash(root_ / path, local_db_->block_size);
        if (hashed.error) return fail_on(utils::error::win32_object_failed, hashed.reason, path);
        if (hashed.checksum != remote->second.checksum || hashed.blocks != remote->second.blocks) {
            MORVEK_LOG_ERROR("File {} does not match the remote DB after resizing", path);
            return fail_on(utils::error::data_mismatch, "Content differs from the patch data", path);
        }
        auto& entry = local_db_.change(local->second);
        entry.blocks = remote->second.blocks;
        entry.size = hashed.size;
        mark_current(path, entry, remote->second, std::move(written));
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
            if (!open_files_.open(path, true).writable()) {
                return fail_on(utils::error::win32_object_failed, open_files_.failure(), path);
            }
            open_files_.close(path);
            std::error_code ec;
            if (!fs::remove(root_ / path, ec) && ec) return fail_on(utils::error::win32_object_failed, ec, path);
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
    containment_.forget_folders();
    last_failure_.clear();
    flush_plan plan;
    plan.blocks.reserve(buffered_blocks_.size());
    plan.writes.reserve(buffered_blocks_.size());
    for (const auto& [id, data] : buffered_blocks_) {
        const auto places = remote_index_.places_of(id);
        if (places.empty()) {
            MORVEK_LOG_ERROR("Block {} not found in the remote DB", id.to_hex());
            continue;
        }
        plan.blocks.push_back({length_of(places.front()), places.size()});
        for (const auto& place : places) plan.writes.push_back({&place, &data, plan.blocks.size() - 1});
    }
    std::ranges::sort(plan.writes, [](const flush_plan::write& a, const flush_plan::write& b) {
        if (a.place->file != b.place->file) return std::less<>()(a.place->file, b.place->file);
        return a.place->index < b.place->index;
    });
    for (auto first = plan.writes.begin(); first != plan.writes.end();) {
        const auto file = first->place->file;
        const auto last =
            std::find_if(first, plan.writes.end(), [file](const auto& item) { return item.place->file != file; });
        if (auto written = write_file(plan, {first, last}, callback); !written) return written;
        first = last;
    }
    if (auto completed = complete_files(); !completed) return completed;
    buffered_blocks_.clear();
    buffered_bytes_ = 0;

    if (outdated_files_.empty()) {
        if (auto deleted = delete_extra_files(); !deleted) return deleted;
    }
    if (remote_db_ && outdated_files_.empty() && extra_files_.empty() && local_db_) {
        set_dirty(false);
        save_local_db();
    }
    last_flush_ = std::chrono::system_clock::now();
    return {};
}

utils::result<void> patcher::reuse_local_blocks(patch_callback callback)
{
    containment_.forget_folders();
    reusing_ = true;
    const auto reuse_ends = qScopeGuard([this] { reusing_ = false; });
    const std::int64_t block_size = local_db_ ? local_db_->block_size : 0;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::max<std::int64_t>(block_size, 0)));
    for (const auto& id : reusable_blocks_) {
        const auto places = local_index_.places_of(id);
        bool taken = false;
        for (const auto& place : places) {
            const auto& file = open_files_.open(place.path(), false);
            if (!file.is_open()) continue;
            const auto offset = block_size * place.index;
            if (offset >= file.size()) continue;
            const auto got = file.read_at(offset, buffer.data(), block_size);
            if (!got || *got < 1) continue;
            const std::vector<std::uint8_t> candidate(buffer.begin(), buffer.begin() + *got);
            if (accept_block(id, candidate, callback)) {
                taken = true;
                break;
            }
        }
        if (!taken && missing_.add(id)) missing_bytes_ += length_of(remote_index_.places_of(id).front());
    }
    reusable_blocks_.clear();
    open_files_.close_read_only();
    return {};
}

} // namespace morvek::core
