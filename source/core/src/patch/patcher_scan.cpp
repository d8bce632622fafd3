#include "core/src/patch/block_hasher.h"
#include "core/src/patch/patcher.h"

#include "core/src/config/launcher_files.h"
#include "platform/src/file_status.h"
#include "platform/src/folder_listing.h"
#include "platform/src/whole_file.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <QString>

#include <algorithm>

#include <thread>

namespace morvek::core {

namespace fs = std::filesystem;
using file_entry = patchdb::file_entry;

// One look at the file: what it is, and for a regular file its size and time stamp. A link is
// looked through, with a second look; whether it leads outside the root is for inside_root to say.
patcher::file_status patcher::stat_file(std::string_view relative_path) const
{
    file_status status;
    // Joined as text: a path object would split the whole path into its elements first.
    auto full = root_.native();
    full += '/';
    full += relative_path;
    auto seen = platform::look_at(full.c_str(), false);
    if (!seen) {
        // A file below something that is not a folder is not there either.
        const auto& ec = seen.error();
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return status;
        status.exists = true;
        status.problem = ec.message();
        return status;
    }
    status.exists = true;
    if (seen->type == fs::file_type::symlink) {
        status.link = true;
        seen = platform::look_at(full.c_str(), true);
        if (!seen) {
            status.problem = not_a_regular_file; // a link that leads nowhere
            return status;
        }
    }
    if (seen->type == fs::file_type::directory) {
        status.problem = std::make_error_code(std::errc::is_a_directory).message();
    } else if (seen->type != fs::file_type::regular) {
        status.problem = not_a_regular_file;
    } else {
        status.size = seen->size;
        status.mtime = QDateTime::fromMSecsSinceEpoch(seen->mtime_ms, Qt::UTC);
        status.seen = seen->version();
        status.other_names = seen->links > 1;
    }
    return status;
}

namespace {

// Gives a container's memory back at once, not when it goes out of scope.
template <typename container_t>
void release(container_t& items)
{
    container_t().swap(items);
}

// A name that is not UTF-8 has no place in a patch database.
bool is_utf8_name(std::string_view native)
{
    if (std::all_of(native.begin(), native.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return true;
    }
    const auto text = QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
    return text.toUtf8() == QByteArray(native.data(), static_cast<qsizetype>(native.size()));
}

bool unchanged(const file_entry* entry, const auto& status)
{
    return entry && entry->size == status.size && entry->mtime && *entry->mtime == status.mtime;
}

} // namespace

bool patcher::skip_unreadable_folder(const std::string& relative_folder, const std::error_code& error)
{
    if (relative_folder.empty()) {
        (void)fail_on(utils::error::parse_failed, error.message(), utils::path_to_string(root_));
        return false;
    }
    // Nothing in it could be deleted or written anyway. A file that a database lists there is
    // looked at by its own name, and fails the scan with its own reason if it cannot be.
    MORVEK_LOG_WARNING("Skipping the folder {}, which cannot be read: {}", relative_folder, error.message());
    return true;
}

bool patcher::listed_as_absent(std::string_view path) const
{
    // A file in a folder that was read whole is looked at all the same: only a folder missing on
    // the way makes the path absent without a look of its own (a fresh install, a deleted folder).
    const auto parent_of = [](std::string_view item) {
        const auto cut = item.rfind('/');
        return cut == std::string_view::npos ? std::string_view() : item.substr(0, cut);
    };
    auto folder = parent_of(path);
    if (folder.empty() || listed_folders_.contains(folder)) return false;
    // Up to the nearest folder that was read whole: the path is absent when that folder did not
    // hold the next folder on the way.
    while (!folder.empty()) {
        const auto parent = parent_of(folder);
        if (listed_folders_.contains(parent)) return !listed_names_.contains(folder);
        folder = parent;
    }
    return false;
}

utils::result<void> patcher::list_local_paths(std::vector<const std::string*>& out, path_set& found)
{
    // The paths the databases list are their own keys, each taken once by construction; what the
    // walk finds besides them (a link and its target may name one file twice) is kept in found.
    const auto take = [&](const std::string& path) { out.push_back(&path); };
    const auto take_found = [&](std::string&& path) {
        if (const auto [kept, added] = found.insert(std::move(path)); added) out.push_back(&*kept);
    };
    // What the databases list is hashed even where it cannot be, so that the scan says why.
    const auto wanted = [&](std::string_view path) {
        return !is_launcher_state(path) && match_file_filter(filters_, path) != file_filter_type::ignore;
    };

    out.reserve(std::max(local_db_ ? local_db_->files.size() : 0, remote_db_ ? remote_db_->files.size() : 0));
    if (local_db_) {
        for (const auto& [path, entry] : local_db_->files) {
            if (wanted(path)) take(path);
        }
    }
    if (remote_db_) {
        for (const auto& [path, entry] : remote_db_->files) {
            if (is_launcher_state(path)) {
                // A folder or file of the server's there would stand in the way of the launcher's own.
                MORVEK_LOG_WARNING("The patch server lists {}, where the launcher keeps a file of its own; it is left out",
                                   path);
                continue;
            }
            if ((!local_db_ || !local_db_->files.contains(path)) && wanted(path)) take(path);
        }
    }

    // Folder by folder rather than one recursive walk, so that a folder that cannot be read is
    // known by name and can be passed over. The listing tells each entry's kind, so the only look
    // at a listed file is the scan's own.
    listed_folders_.clear();
    listed_names_.clear();
    std::vector<std::string> folders{std::string()};
    while (!folders.empty()) {
        const auto folder = std::move(folders.back());
        folders.pop_back();
        auto full_folder = root_.native();
        if (!folder.empty()) full_folder.append("/").append(folder);
        const auto listed = platform::list_folder(full_folder.c_str(), [&](std::string_view name, fs::file_type type) {
            std::string relative;
            relative.reserve(folder.size() + 1 + name.size());
            if (!folder.empty()) relative.append(folder).append("/");
            relative.append(name);
            // Only what a path can lead through is noted: a folder, or a link that may lead to one.
            if (type == fs::file_type::directory || type == fs::file_type::symlink) listed_names_.insert(relative);
            if (type == fs::file_type::directory) {
                // Folder links are not followed.
                folders.push_back(std::move(relative));
                return;
            }
            if (type == fs::file_type::regular && launcher_files::is_own_copy(name)) {
                cut_short_copies_.push_back(std::move(relative));
                return;
            }
            if (type == fs::file_type::symlink) {
                // A file link is followed only when it leads to a regular file inside the root.
                const auto full = root_ / fs::path(relative);
                std::error_code ec;
                if (!fs::is_regular_file(full, ec) || ec) return;
                auto resolved = relative_to_root(full, root_);
                if (!resolved) return;
                relative = patchdb_key_text(*resolved);
            } else if (type != fs::file_type::regular) {
                return; // FIFOs, sockets and devices are not game files
            }
            if (!is_utf8_name(relative)) return;
            // Nor has one that its reader would refuse (a backslash in a name).
            if (!is_safe_relative_path(relative)) return;
            if ((local_db_ && local_db_->files.contains(relative)) || (remote_db_ && remote_db_->files.contains(relative))) {
                return;
            }
            if (!wanted(relative)) return;
            take_found(std::move(relative));
        });
        if (listed) {
            listed_folders_.insert(folder);
        } else if (!skip_unreadable_folder(folder, listed.error())) {
            return utils::fail(utils::error::parse_failed);
        }
    }
    return {};
}

void patcher::remove_cut_short_copies()
{
    for (const auto& copy : cut_short_copies_) {
        auto full = root_.native();
        full.append("/").append(copy);
        if (platform::remove_dead_temporary(full)) MORVEK_LOG_INFO("Removed {}, which an update cut short left", copy);
    }
    release(cut_short_copies_);
}

std::unexpected<std::error_code> patcher::mismatch_seen(const std::string& relative_path, const file_status& status)
{
    // The flush may write into it: it must find the file as it was when it was read.
    if (remote_db_ && remote_db_->files.contains(relative_path)) {
        seen_files_.insert_or_assign(relative_path, status.seen);
        if (status.other_names || status.link) names_seen_[status.seen.identity].push_back(relative_path);
    }
    return utils::fail(utils::error::data_mismatch);
}

utils::result<void> patcher::hash_file_with(bool full, const std::string& p, const file_status& status,
                                            block_hasher* hasher, std::size_t hasher_index)
{
    if (!local_db_) return utils::fail(utils::error::invalid_argument);
    const auto& files = local_db_->files;
    const auto found = files.find(p);
    const file_entry* e = found == files.end() ? nullptr : &found->second;

    const bool inside = status.inside ? *status.inside : containment_.inside(p, status.link);
    if (!inside) {
        // What the server no longer lists is forgotten; what it lists would have to be read and
        // written outside the root.
        if (remote_db_ && !remote_db_->files.contains(p)) {
            if (e) erase_local_entry(found);
            return {};
        }
        return fail_on(utils::error::file_not_found, utils::make_error_code(utils::error::leads_outside), p);
    }

    if (!status.exists) {
        if (!remote_db_) return utils::fail(utils::error::data_mismatch);
        if (!remote_db_->files.contains(p)) {
            if (e) erase_local_entry(found);
            return {};
        }
        if (!e) {
            file_entry entry;
            entry.checksum = placeholder_checksum();
            entry.state = file_entry::state_outdated;
            local_db_.change().files.emplace(p, std::move(entry));
            return utils::fail(utils::error::data_mismatch);
        }
        if (e->size != 0 || e->checksum != placeholder_checksum() || !e->blocks.empty()) {
            auto& missing = local_db_.change(*e);
            missing.size = 0;
            missing.checksum = placeholder_checksum();
            missing.blocks.clear();
        }
        local_db_.set_state(*e, file_entry::state_outdated);
        return utils::fail(utils::error::data_mismatch);
    }
    if (!status.problem.empty()) return fail_on(utils::error::file_not_found, status.problem, p);
    // The look at its name told all a quick scan asks; a file that cannot be read says so when
    // it is hashed.
    if (!full && unchanged(e, status)) return {};

    auto hashed = hasher ? hasher->take(hasher_index) : block_hasher::hash(root_ / p, local_db_->block_size);
    if (hashed.error) {
        return fail_on(hashed.error == utils::error::file_not_found ? utils::error::file_not_found
                                                                    : utils::error::parse_failed,
                       hashed.reason, p);
    }

    if (!e) {
        file_entry entry;
        entry.checksum = std::move(hashed.checksum);
        entry.size = hashed.size;
        entry.blocks = std::move(hashed.blocks);
        entry.mtime = status.mtime;
        const auto remote = remote_db_ ? remote_db_->files.find(p) : decltype(remote_db_->files.end()){};
        const bool matches = remote_db_ && remote != remote_db_->files.end() && remote->second.checksum == entry.checksum;
        local_db_.change().files.emplace(p, std::move(entry));
        if (matches) return {};
        return mismatch_seen(p, status);
    }

    bool changed = e->checksum != hashed.checksum || e->blocks != hashed.blocks || e->size != hashed.size;
    if (changed || e->mtime != status.mtime) {
        auto& seen = local_db_.change(*e);
        seen.checksum = std::move(hashed.checksum);
        seen.blocks = std::move(hashed.blocks);
        seen.mtime = status.mtime;
        seen.size = hashed.size;
    }
    if (!changed && remote_db_) {
        const auto remote = remote_db_->files.find(p);
        if (remote != remote_db_->files.end() && remote->second != *e) changed = true;
    }
    if (match_file_filter(filters_, p) == file_filter_type::readonly || !changed) return {};
    return mismatch_seen(p, status);
}

utils::result<void> patcher::scan_local_files(bool full, const file_filter_list& filters, scan_callback callback)
{
    if (&filters != &filters_) filters_ = filters;
    containment_.forget_folders();
    last_failure_.clear();
    seen_files_.clear();
    names_seen_.clear();
    std::error_code ec;
    if (!fs::is_directory(root_, ec)) return utils::fail(utils::error::directory_not_found);
    if (!remote_db_ && !local_db_) return utils::fail(utils::error::invalid_argument);
    if (remote_db_ && !local_db_) {
        auto created = std::make_shared<patchdb>();
        created->version = remote_db_->version;
        created->block_size = remote_db_->block_size;
        created->is_dirty = true;
        local_db_.reset(std::move(created), false);
        save_local_db();
    }

    const auto fingerprint = filters_hash(filters_);
    if (!local_db_->filters_hash || *local_db_->filters_hash != fingerprint) {
        local_db_.change().filters_hash = fingerprint;
        full = true;
    }
    if (remote_db_) {
        full = true;
        if (local_db_->block_size != remote_db_->block_size) {
            // Entries that no scan will hash again would keep blocks of the old size, which a
            // reader refuses; they are dropped.
            local_index_.clear();
            std::erase_if(local_db_.change().files, [&](const auto& item) {
                return is_launcher_state(item.first) || match_file_filter(filters_, item.first) == file_filter_type::ignore;
            });
        }
        if (local_db_->block_size != remote_db_->block_size || local_db_->version != remote_db_->version) {
            auto& db = local_db_.change();
            db.block_size = remote_db_->block_size;
            db.version = remote_db_->version;
        }
        set_dirty(true);
    }

    MORVEK_LOG_INFO("Scanning local files in {}, full scan: {}", utils::path_to_string(root_), full);

    // Pointers to the databases' own keys: a scan of many files makes no copy of their paths.
    // The local entry a look erases is the one the scan has just done with.
    std::vector<const std::string*> paths;
    path_set found;
    const auto listed = list_local_paths(paths, found);
    remove_cut_short_copies();
    if (!listed) {
        listed_folders_.clear();
        listed_names_.clear();
        // Not looked at is not known to be current.
        set_dirty(true);
        return utils::fail(utils::error::parse_failed);
    }
    const auto total = static_cast<std::uint32_t>(paths.size());

    // Work out which files will be read, and read them on a pool of threads while the results are
    // taken in here in list order.
    std::vector<fs::path> to_hash;
    std::vector<std::size_t> hash_slot(paths.size(), SIZE_MAX);
    std::vector<file_status> statuses;
    statuses.reserve(paths.size());
    std::int64_t bytes_to_hash = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto& path = *paths[i];
        auto& status = statuses.emplace_back(listed_as_absent(path) ? file_status{} : stat_file(path));
        status.inside = containment_.inside(path, status.link);
        // Nothing outside the root is read, not even through a link.
        if (!status.exists || !status.problem.empty() || !*status.inside) continue;
        const auto entry = local_db_->files.find(path);
        if (!full && unchanged(entry == local_db_->files.end() ? nullptr : &entry->second, status)) continue;
        hash_slot[i] = to_hash.size();
        to_hash.push_back(root_ / path);
        bytes_to_hash += status.size;
    }
    // Only the looks above ask what the listing saw.
    listed_folders_.clear();
    listed_names_.clear();
    std::unique_ptr<block_hasher> hasher;
    if (to_hash.size() > 1 || bytes_to_hash > 4 * 1024 * 1024) {
        hasher = std::make_unique<block_hasher>(to_hash, local_db_->block_size);
    }

    bool mismatch = false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const bool planned = hasher && hash_slot[i] != SIZE_MAX;
        const auto result = hash_file_with(full, *paths[i], statuses[i], planned ? hasher.get() : nullptr, hash_slot[i]);
        if (!result) {
            if (result.error() == utils::error::file_not_found || result.error() == utils::error::parse_failed) {
                set_dirty(true);
                return utils::fail(utils::error::parse_failed);
            }
            if (result.error() == utils::error::data_mismatch) mismatch = true;
        }
        if (callback && *callback) (*callback)(static_cast<std::uint32_t>(i), total);
    }
    hasher.reset();
    // What the looks needed goes before the save and the index of the local blocks.
    release(paths);
    release(found);
    release(to_hash);
    release(hash_slot);
    release(statuses);

    if (mismatch) set_dirty(true);
    // A scan that found every file as recorded leaves the file as it is: at every start.
    save_local_db();
    // Only a comparison with a remote database asks where local blocks are.
    if (remote_db_) {
        local_index_.build(*local_db_);
    } else {
        local_index_.clear();
    }
    if (callback && *callback) (*callback)(total, total);

    if (!mismatch) return {};
    if (remote_db_) {
        if (!compared_) {
            compared_ = true;
            (void)compare_with_remote();
        }
        return {};
    }
    return utils::fail(utils::error::data_mismatch);
}

utils::result<void> patcher::compare_with_remote()
{
    if (!remote_db_) {
        MORVEK_LOG_FATAL("No remote DB loaded");
        return utils::fail(utils::error::invalid_argument);
    }
    remote_index_.for_each_block([this](std::size_t, std::span<const block_index::place> places) {
        const auto& id = places.front().id;
        if (!local_index_.contains(id) && missing_.add(id)) missing_bytes_ += length_of(places.front());
    });
    if (!local_db_) return {};

    const auto needs_no_block = [](const file_entry& remote, const file_entry& local) {
        return remote.blocks.size() <= local.blocks.size()
            && std::equal(remote.blocks.begin(), remote.blocks.end(), local.blocks.begin());
    };
    for (const auto& [path, local] : local_db_->files) {
        if (is_launcher_state(path)) continue;
        const auto type = match_file_filter(filters_, path);
        const auto remote = remote_db_->files.find(path);
        if (type == file_filter_type::readonly) {
            // A read-only file missing on disk is rebuilt; it takes local blocks like any other.
            if (local.state == file_entry::state_outdated && remote != remote_db_->files.end()) {
                (void)diff_file_blocks(remote->second, local);
                if (needs_no_block(remote->second, local)) files_to_complete_.insert(path);
            }
            continue;
        }
        if (type != file_filter_type::manage) continue;
        if (remote == remote_db_->files.end()) {
            local_db_.set_state(local, file_entry::state_not_in_remote);
            extra_files_.insert(path);
        } else if (remote->second.size == local.size && remote->second.checksum == local.checksum) {
            local_db_.set_state(local, file_entry::state_current);
        } else {
            local_db_.set_state(local, file_entry::state_outdated);
            outdated_files_.insert(path);
            (void)diff_file_blocks(remote->second, local);
            if (needs_no_block(remote->second, local)) files_to_complete_.insert(path);
        }
    }
    return {};
}

utils::result<void> patcher::diff_file_blocks(const file_entry& remote, const file_entry& local)
{
    const auto common = std::min(local.blocks.size(), remote.blocks.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (local.blocks[i] != remote.blocks[i]) {
            const auto& id = remote.blocks[i];
            if (local_index_.contains(id)) reusable_blocks_.insert(id);
        }
    }
    for (std::size_t i = local.blocks.size(); i < remote.blocks.size(); ++i) {
        const auto& id = remote.blocks[i];
        if (local_index_.contains(id)) reusable_blocks_.insert(id);
    }
    return {};
}

} // namespace morvek::core
