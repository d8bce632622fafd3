#pragma once

#include "core/src/patch/block_index.h"
#include "core/src/patch/file_filter.h"
#include "core/src/patch/missing_block_set.h"
#include "core/src/patch/open_file_cache.h"
#include "core/src/patch/patchdb.h"
#include "core/src/patch/root_containment.h"
#include "core/src/patch/tracked_patchdb.h"
#include "platform/src/file_status.h"
#include "utils/src/error.h"
#include "utils/src/sha1_digest.h"

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace morvek::core {

class block_hasher;

// The patch engine of one update run of one data set: it compares the installed files under a root
// folder with the server's patch database, works out which blocks are missing, takes them in
// (downloaded or copied from local files) and rebuilds the files. Used from one thread only.
class patcher {
public:
    // Ids are kept as their 20 bytes, not as text: an update of a million files holds millions.
    using block_id_set = std::unordered_set<utils::sha1_digest, utils::sha1_digest_hash>;
    // Relative paths as the databases key them.
    using path_set = std::unordered_set<std::string, patchdb_path_hash, patchdb_path_equal>;

    struct local_version {
        std::string version;
        bool is_dirty = true;
    };

    struct sizes {
        std::int64_t pending_bytes = 0;
        std::int64_t missing_bytes = 0;
        std::uint32_t outdated_files = 0;
    };

    using scan_callback = std::optional<std::function<void(const std::uint32_t& processed, const std::uint32_t& total)>>;
    using patch_callback = std::optional<std::function<void(
        const std::uint32_t& outdated_files, const std::int64_t& missing_bytes, const std::int64_t& pending_bytes)>>;

    // Buffered blocks are written once this many have gathered, once their bytes reach the
    // budget (large blocks reach it long before the count), or once this long has passed.
    static constexpr std::size_t flush_block_count = 256;
    static constexpr std::int64_t flush_buffer_bytes = std::int64_t{64} << 20;
    static constexpr std::chrono::seconds flush_interval{30};

    patcher(std::filesystem::path root, std::filesystem::path local_db_path);
    // Writes what is buffered (unless the final flush was switched off) and saves the local database
    // when it changed after its last save.
    ~patcher();
    patcher(const patcher&) = delete;
    patcher& operator=(const patcher&) = delete;

    // Reads the local database, after removing what saves of it that were cut short left.
    utils::result<void> load_local_db();
    // The same removal, for a run that rebuilds the database without reading it.
    void remove_save_leftovers() const;
    utils::result<void> set_remote_db(std::shared_ptr<patchdb> db);
    local_version local_db_version() const;

    utils::result<void> scan_local_files(bool full, const file_filter_list& filters, scan_callback callback);
    utils::result<void> compare_with_remote();
    utils::result<void> diff_file_blocks(const patchdb::file_entry& remote, const patchdb::file_entry& local);

    std::vector<utils::sha1_digest> missing_blocks() const;
    // Whether the block is still to be taken in, and how many are.
    bool is_missing(const utils::sha1_digest& id) const;
    std::size_t missing_count() const noexcept { return missing_.count(); }
    sizes missing_sizes() const;
    // How much the disk must grow to hold the outdated files as the remote database has them, on a
    // file system that hands out space in units of allocation_unit: for each file, its new size
    // less the space it holds now (its size, or less where it has holes; nothing for a file with
    // other names, which is copied before it is written), never below nothing. A block that stands
    // in several files is written at each place, so it counts at each; a whole file of one name
    // rewritten in place at its size needs nothing. Space that a file system needs beyond
    // that (a copy on write) is not known here: the estimate errs low, and a write that runs out
    // says so itself.
    std::int64_t disk_growth(std::int64_t allocation_unit) const;

    utils::result<void> accept_block(const utils::sha1_digest& id, const std::vector<std::uint8_t>& data,
                                     patch_callback callback);
    // The same for a block the caller gives up: its bytes are buffered without a copy.
    utils::result<void> accept_block(const utils::sha1_digest& id, std::vector<std::uint8_t>&& data,
                                     patch_callback callback);
    utils::result<void> flush(patch_callback callback);
    utils::result<void> reuse_local_blocks(patch_callback callback);

    // Why the last scan, flush or intake failed, with the file it failed on ("No space left on
    // device: gamedata/qdata/a.bin"); empty when it did not fail or no file was involved.
    const std::string& last_failure() const noexcept { return last_failure_; }

    // A patch worker that does not hold the game-data lock switches the destructor's flush off, so
    // that no file is written without the lock; the local database is still saved.
    void set_final_flush(bool enabled) noexcept { final_flush_ = enabled; }

    // The local databases and the launcher's own files (logs, self-update leftovers, its settings
    // and the files it writes for the client, with the temporary files of their saves) are never
    // scanned, patched or deleted, whatever the filters say.
    bool is_launcher_state(std::string_view relative_path) const;

    // Read only: the patcher knows when what it holds differs from what its file says.
    std::shared_ptr<const patchdb> local_db() const noexcept { return local_db_.shared(); }
    const std::shared_ptr<patchdb>& remote_db() const noexcept { return remote_db_; }
    const path_set& extra_files() const noexcept { return extra_files_; }
    const path_set& outdated_files() const noexcept { return outdated_files_; }
    const block_id_set& reusable_blocks() const noexcept { return reusable_blocks_; }
    std::size_t buffered_count() const noexcept { return buffered_blocks_.size(); }
    std::size_t open_file_count() const noexcept { return open_files_.size(); }

    // The checksum of an entry whose file is missing on disk.
    static const utils::sha1_digest& placeholder_checksum();

private:
    // Reasons that the operating system has no words for.
    static constexpr std::string_view not_a_regular_file = "Not a regular file";
    static constexpr std::string_view changed_meanwhile = "Changed by something else during the update";
    static constexpr std::string_view block_does_not_fit = "A block does not fit its place in the patch data";

    // A scan keeps one for every file it lists until it ends: the flags share one slot of eight
    // bytes ahead of the wider members, where apart they would take two.
    struct file_status {
        bool exists = false;
        // The name is a link: whether it leads inside the root needs a look at its target.
        bool link = false;
        // The file has names besides this one (hard links).
        bool other_names = false;
        // Whether it lies inside the root, once the scan has asked.
        std::optional<bool> inside;
        std::int64_t size = 0;
        QDateTime mtime;
        // Why what is there cannot be hashed or written as a file ("Is a directory"); empty for a
        // regular file.
        std::string problem;
        // For a regular file: which file the look found, with its size and times.
        platform::file_version seen;
    };
    utils::result<void> hash_file_with(bool full, const std::string& relative_path, const file_status& status,
                                       block_hasher* hasher, std::size_t hasher_index);
    file_status stat_file(std::string_view relative_path) const;
    // A file that differs from what the databases say; one the remote database lists is kept as the
    // scan saw it, for the flush.
    std::unexpected<std::error_code> mismatch_seen(const std::string& relative_path, const file_status& status);
    // Records why an operation failed on a file and returns the error.
    std::unexpected<std::error_code> fail_on(utils::error error, std::string_view reason,
                                             std::string_view relative_path);
    std::unexpected<std::error_code> fail_on(utils::error error, const std::error_code& reason,
                                             std::string_view relative_path);
    // The paths to scan: keys of the databases, and what the walk found besides them, kept in
    // found. Also notes what the listing saw, for listed_as_absent.
    utils::result<void> list_local_paths(std::vector<const std::string*>& out, path_set& found);
    bool skip_unreadable_folder(const std::string& relative_folder, const std::error_code& error);
    // Whether the last listing of the folders showed that a folder on the way to the path is
    // missing, so that it needs no look of its own.
    bool listed_as_absent(std::string_view relative_path) const;
    // What the block at the place holds of its file in the remote database.
    std::int64_t length_of(const block_index::place& place) const;
    // What a flush writes: every place of every buffered block, ordered by file and position, so
    // that a file is opened once and blocks that follow each other in it go in one write.
    struct flush_plan {
        struct block {
            std::int64_t length = 0;
            // Places not written yet: the block counts as written once none is left.
            std::size_t places_left = 0;
        };
        struct write {
            const block_index::place* place = nullptr;
            const std::vector<std::uint8_t>* data = nullptr;
            std::size_t block = 0;
        };
        std::vector<block> blocks;
        std::vector<write> writes;
        // The pieces of one write, kept for the next.
        std::vector<std::span<const std::uint8_t>> pieces;
    };
    // Fails unless each block is as long as the place it is to fill.
    utils::result<void> check_lengths(const std::string& path, std::span<const flush_plan::write> writes);
    // Opens the file for writing, checks that it is as the scan saw it or the last flush left it,
    // and makes it a file of its own when it has other names, so that they keep their bytes.
    std::expected<open_file_cache::file*, std::error_code> open_to_write(const std::string& path,
                                                                        const patchdb::file_entry& local);
    // Fails when the file just opened is no longer as the scan saw it or the last flush left it.
    utils::result<void> check_unchanged(const std::string& path, const open_file_cache::file& opened);
    // Makes the file opened for writing, which has other names, a file of its own name's, and
    // remembers what that did to the file the other names keep.
    utils::result<void> make_own(const std::string& path, open_file_cache::file& opened);
    // Keeps what the writes left of a file that further blocks will go to, for the next check.
    void remember_written(const std::string& path, open_file_cache::file& opened);
    // A step of the launcher's own took the file seen at path from before to after: every other name
    // seen for that file that still stands as before is remembered as after.
    void remember_under_other_names(const std::string& path, const platform::file_version& before,
                                    const platform::file_version& after);
    // Gives the file opened for writing the size, unless it has it already.
    utils::result<void> set_file_size(const std::string& path, open_file_cache::file& opened, std::int64_t size);
    // Writes the blocks planned for one file, all its places in writes, and settles each block once
    // its last place is written.
    utils::result<void> write_file(flush_plan& plan, std::span<const flush_plan::write> writes,
                                   const patch_callback& callback);
    // Counts the places as written and reports each block whose last place they were.
    void settle_writes(flush_plan& plan, std::span<const flush_plan::write> writes, const patch_callback& callback);
    utils::result<void> complete_files();
    utils::result<void> delete_extra_files();
    // Closes the file, which is written whole, and records it as current with the time stamp its
    // writes left, so that the next start need not read it again.
    void mark_current(const std::string& path, patchdb::file_entry& local, const patchdb::file_entry& remote,
                      std::optional<QDateTime> written);
    // Removes the copies the listing found that no running update holds.
    void remove_cut_short_copies();
    // Every removal of a local entry goes through here: the local index names entries by their keys.
    void erase_local_entry(patchdb::file_list::const_iterator entry);
    // Writes the local database unless its file already holds every change made to it.
    void save_local_db();
    void set_dirty(bool dirty);

    std::filesystem::path root_;
    std::filesystem::path local_db_path_;
    // The local database's path relative to the root; empty when it lies elsewhere.
    std::string own_db_relative_;
    tracked_patchdb local_db_;
    file_filter_list filters_;
    std::shared_ptr<patchdb> remote_db_;
    block_index local_index_;
    block_index remote_index_;
    bool compared_ = false;
    missing_block_set missing_{remote_index_};
    path_set extra_files_;
    path_set outdated_files_;
    block_id_set reusable_blocks_;
    std::unordered_map<utils::sha1_digest, std::vector<std::uint8_t>, utils::sha1_digest_hash> buffered_blocks_;
    std::int64_t buffered_bytes_ = 0;
    root_containment containment_;
    open_file_cache open_files_;
    std::int64_t pending_bytes_ = 0;
    std::int64_t missing_bytes_ = 0;
    std::chrono::system_clock::time_point last_flush_;

    // Outdated files being written: how many of their block positions still differ from the remote
    // entry, so that a write does not compare whole block lists.
    std::unordered_map<std::string, std::size_t, patchdb_path_hash, patchdb_path_equal> differing_blocks_;
    // Outdated files that need no block written (an empty target, or a target that the local file
    // already holds as its first blocks): the flush creates or cuts them and checks them.
    path_set files_to_complete_;
    // Outdated files that were there at the scan or have been written since, as last seen: a file
    // found otherwise when the flush comes back to it was changed by something else meanwhile,
    // and what the scan read of it no longer holds.
    std::unordered_map<std::string, platform::file_version, patchdb_path_hash, patchdb_path_equal> seen_files_;
    // The names among them of each file seen under more than one (hard links, a link to it), which
    // a step on one of them changes too.
    std::unordered_map<platform::file_identity, std::vector<std::string>, platform::file_identity_hash> names_seen_;
    // Copies that updates cut short left, as the last listing found them (launcher_files::is_own_copy).
    std::vector<std::string> cut_short_copies_;
    // What the last listing saw: the folders it read whole, and the folders and links in them
    // (relative to the root, the root itself empty). Kept for one scan only.
    path_set listed_folders_;
    path_set listed_names_;
    bool final_flush_ = true;
    // While reuse_local_blocks runs: the local index it reads must stay as it is.
    bool reusing_ = false;
    std::string last_failure_;
};

// The path relative to the canonical root, with links resolved (utils::resolved_inside); a path
// that leads outside the root is file_not_found, a root that is not there directory_not_found.
utils::result<std::filesystem::path> relative_to_root(const std::filesystem::path& path,
                                                      const std::filesystem::path& root);

} // namespace morvek::core
