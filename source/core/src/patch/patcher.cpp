#include "core/src/patch/patcher.h"

#include "core/src/config/launcher_files.h"
#include "core/src/patch/patchdb_reader.h"
#include "core/src/patch/patchdb_save.h"
#include "platform/src/descriptor.h"
#include "platform/src/file_io.h"
#include "platform/src/file_status.h"
#include "platform/src/new_file.h"
#include "platform/src/regular_file.h"
#include "utils/src/format.h"
#include "utils/src/path_inside.h"
#include "utils/src/text.h"

#include <QByteArray>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace morvek::core {

namespace fs = std::filesystem;

namespace {

// Open files beyond this are closed, least recently used first, so that a large update never runs
// into the descriptor limit.
constexpr std::size_t max_open_files = 256;

// The bytes of the file that the new content can take over without the disk growing: at most what
// the file system holds for it. An update cut short leaves files at their full size but with holes
// where no block was written yet, and writing into a hole takes new space.
std::int64_t space_held(const fs::path& file)
{
    const auto status = platform::look_at(file.c_str(), true);
    if (!status) return 0;
    return std::min(status->size, status->allocated);
}

} // namespace

utils::result<fs::path> relative_to_root(const fs::path& path, const fs::path& root)
{
    std::error_code ec;
    const auto canonical_root = fs::canonical(root, ec);
    if (ec) return utils::fail(utils::error::directory_not_found);
    // A link may lead anywhere; what lies outside the root is none of the patcher's business.
    auto relative = utils::resolved_inside_canonical(canonical_root / path, canonical_root);
    if (!relative) return utils::fail(utils::error::file_not_found);
    return std::move(*relative);
}

const utils::sha1_digest& patcher::placeholder_checksum()
{
    static const auto placeholder = utils::sha1_digest::from_hex("0102030405060708091011121314151617181920");
    return placeholder;
}

patcher::patcher(fs::path root, fs::path local_db_path)
    : root_(std::move(root)), local_db_path_(std::move(local_db_path)), last_flush_(std::chrono::system_clock::now())
{
    // Asked of every path a scan lists: worked out once.
    own_db_relative_ = utils::path_to_string(local_db_path_.lexically_relative(root_));
    if (own_db_relative_.starts_with("..")) own_db_relative_.clear();
}

patcher::~patcher()
{
    if (final_flush_) (void)flush(std::nullopt);
    if (local_db_ && !local_db_saved_) save_local_db();
}

utils::result<void> patcher::load_local_db()
{
    std::error_code ec;
    if (!fs::is_directory(root_, ec)) return utils::fail(utils::error::directory_not_found);
    remove_save_leftovers();
    if (!fs::exists(local_db_path_, ec)) return utils::fail(utils::error::file_not_found);
    QFile file;
    if (!platform::open_as_regular_file(file, local_db_path_, QIODevice::ReadOnly).empty()) {
        return utils::fail(utils::error::parse_failed);
    }
    // A file beyond the reader's ceiling is refused unread, and the scan rebuilds it.
    auto db = read_patchdb_device(file);
    if (!db) return utils::fail(utils::error::parse_failed);
    local_index_.clear();
    local_db_ = std::move(*db);
    return {};
}

utils::result<void> patcher::set_remote_db(std::shared_ptr<patchdb> db)
{
    // Blocks are held whole in memory; the reader refuses larger sizes, and so does this door.
    if (!db || db->block_size == 0 || db->block_size > max_block_size) {
        return utils::fail(utils::error::parse_failed);
    }
    remote_db_ = std::move(db);
    remote_index_.build(*remote_db_);
    missing_.assign(remote_index_.slot_count(), false);
    missing_count_ = 0;
    std::error_code ec;
    if (!fs::is_directory(root_, ec)) return utils::fail(utils::error::directory_not_found);
    if (local_db_ && local_db_->block_size == remote_db_->block_size) return {};
    return utils::fail(utils::error::data_mismatch);
}

patcher::local_version patcher::local_db_version() const
{
    if (!local_db_) return {"", true};
    return {local_db_->version, local_db_->is_dirty.value_or(true)};
}

std::vector<utils::sha1_digest> patcher::missing_blocks() const
{
    std::vector<utils::sha1_digest> result;
    result.reserve(missing_count_);
    remote_index_.for_each_block([&](std::size_t slot, std::span<const block_index::place> places) {
        if (missing_[slot]) result.push_back(places.front().id);
    });
    return result;
}

patcher::sizes patcher::missing_sizes() const
{
    return {pending_bytes_, missing_bytes_, static_cast<std::uint32_t>(outdated_files_.size())};
}

std::int64_t patcher::disk_growth(std::int64_t allocation_unit) const
{
    if (!remote_db_) return 0;
    const std::int64_t unit = std::max<std::int64_t>(allocation_unit, 1);
    const auto units = [unit](std::int64_t size) { return size <= 0 ? 0 : size / unit + (size % unit != 0); };
    std::int64_t growth = 0;
    for (const auto& path : outdated_files_) {
        const auto remote = remote_db_->files.find(path);
        if (remote == remote_db_->files.end()) continue;
        const auto added = units(remote->second.size) - units(space_held(root_ / path));
        if (added <= 0) continue;
        // A database may name sizes that add up beyond any disk; the sum stops at the largest.
        if (added > (INT64_MAX - growth) / unit) return INT64_MAX;
        growth += added * unit;
    }
    return growth;
}

bool patcher::is_missing(const utils::sha1_digest& id) const
{
    const auto slot = remote_index_.slot_of(id);
    return slot && missing_[*slot];
}

// Only blocks of the remote index are ever missing: what the comparison and the reuse add come
// from its files.
bool patcher::add_missing(const utils::sha1_digest& id)
{
    const auto slot = remote_index_.slot_of(id);
    if (!slot || missing_[*slot]) return false;
    missing_[*slot] = true;
    ++missing_count_;
    return true;
}

bool patcher::remove_missing(const utils::sha1_digest& id)
{
    const auto slot = remote_index_.slot_of(id);
    if (!slot || !missing_[*slot]) return false;
    missing_[*slot] = false;
    --missing_count_;
    return true;
}

std::int64_t patcher::length_of(const block_index::place& place) const
{
    if (!remote_db_) return 0;
    const std::int64_t b = remote_db_->block_size;
    const std::int64_t i = place.index;
    const auto s = place.entry().size;
    return (i + 1) * b <= s ? b : s - b * i;
}

const fs::path& patcher::canonical_root()
{
    if (canonical_root_.empty()) {
        std::error_code ec;
        auto canonical = fs::canonical(root_, ec);
        if (!ec) canonical_root_ = std::move(canonical);
    }
    return canonical_root_;
}

bool patcher::inside_root(std::string_view relative_path, bool may_be_link)
{
    const auto& root = canonical_root();
    if (root.empty() || relative_path.empty() || relative_path.front() == '/') return false;
    const auto resolves_inside = [&root](std::string_view path) {
        return utils::resolved_inside_canonical(root / path, root).has_value();
    };
    for (std::size_t start = 0; start <= relative_path.size();) {
        const auto end = std::min(relative_path.find('/', start), relative_path.size());
        const auto element = relative_path.substr(start, end - start);
        if (element == ".." || element == ".") return resolves_inside(relative_path);
        start = end + 1;
    }
    // Resolving every path costs a system call per element; a folder found inside once is
    // taken as inside for the rest of the run, so only the last element needs a look.
    const auto cut = relative_path.rfind('/');
    const auto parent = cut == std::string_view::npos ? std::string_view() : relative_path.substr(0, cut);
    if (!parent.empty() && !inside_folders_.contains(parent)) {
        if (!resolves_inside(parent)) return false;
        inside_folders_.emplace(parent);
    }
    if (!may_be_link) return true;
    std::error_code ec;
    const auto status = fs::symlink_status(root / relative_path, ec);
    if (!ec && fs::is_symlink(status)) return resolves_inside(relative_path);
    return true;
}

bool patcher::is_launcher_state(std::string_view text) const
{
    // Both patchers share the launcher folder as their root, so each leaves the other's database
    // alone too; a database kept elsewhere below the root is this patcher's own.
    if (launcher_files::is_own_path(text)) return true;
    return !own_db_relative_.empty() && launcher_files::is_or_stages(text, own_db_relative_, launcher_files::save_suffix);
}

patcher::open_entry& patcher::open_cached(const std::string& relative_path, bool writable, bool found_missing)
{
    auto found = open_files_.find(relative_path);
    if (found == open_files_.end()) {
        if (open_files_.size() >= max_open_files) {
            // Close the least recently used half; those files reopen on demand.
            std::vector<std::pair<std::uint64_t, std::string>> by_use;
            by_use.reserve(open_files_.size());
            for (const auto& [path, entry] : open_files_) by_use.emplace_back(entry.last_use, path);
            std::sort(by_use.begin(), by_use.end());
            for (std::size_t i = 0; i < by_use.size() / 2; ++i) open_files_.erase(by_use[i].second);
        }
        found = open_files_.try_emplace(relative_path).first;
    }
    auto& entry = found->second;
    entry.last_use = ++use_counter_;
    open_failure_.clear();
    if (entry.handle.is_open()) {
        if (entry.writable || !writable) return entry;
        entry.handle.close();
    }
    entry.size = -1;
    entry.mtime_ms.reset();
    entry.writable = false;
    // The folders on the way are found inside once for the run. The file's own name is opened
    // without following a link, so that only a link in its place costs the look at where it leads.
    if (!inside_root(relative_path, false)) {
        open_failure_ = leads_outside;
        return entry;
    }
    const auto full = root_ / relative_path;
    const auto open_name = [&]() -> std::expected<platform::opened_file, std::error_code> {
        if (writable && found_missing) {
            // Only a file the open itself made is taken as it is: empty and regular, with no link
            // followed. Whatever took the name since goes the way below, which looks at it.
            const auto created = platform::create_new_file(full);
            if (created) return platform::opened_file{*created, 0, std::nullopt};
            if (created.error() != std::errc::file_exists) return std::unexpected(created.error());
        }
        auto opened = platform::open_regular_file(full, writable, false);
        if (opened || opened.error() != std::errc::too_many_symbolic_link_levels) return opened;
        if (!inside_root(relative_path)) return std::unexpected(std::error_code());
        // Only to a file that is there: where a link that leads nowhere points is not known to
        // lie inside the root until something is created there.
        return platform::open_regular_file(full, writable, true, false);
    };
    auto opened = open_name();
    if (!opened && writable && opened.error() == std::errc::no_such_file_or_directory) {
        // The first file written into a folder that is not there yet.
        std::error_code ec;
        fs::create_directories(full.parent_path(), ec);
        if (ec) {
            open_failure_ = ec.message();
            return entry;
        }
        opened = open_name();
    }
    if (!opened) {
        open_failure_ = opened.error() ? opened.error().message() : std::string(leads_outside);
        return entry;
    }
    // Written with one call per block at its offset, so a failed write is seen at the write.
    entry.handle = platform::owned_descriptor(opened->handle);
    entry.writable = writable;
    entry.size = opened->size;
    entry.mtime_ms = opened->mtime_ms;
    return entry;
}

utils::result<void> patcher::resize_open_file(const std::string& relative_path, open_entry& entry, std::int64_t size)
{
    if (entry.size == size) return {};
    if (const auto failed = platform::resize_descriptor(entry.handle.get(), size)) {
        return fail_on(utils::error::win32_object_failed, failed.message(), relative_path);
    }
    entry.size = size;
    entry.mtime_ms.reset();
    return {};
}

std::optional<QDateTime> patcher::written_time(open_entry& entry)
{
    // Writes set the time stamp as they land, not when the file is closed: a look at the open
    // file sees what a look at its name after the close would, and cannot see another file that
    // took the name meanwhile.
    if (!entry.mtime_ms) {
        const auto seen = platform::look_at(entry.handle.get());
        if (!seen) return std::nullopt;
        entry.mtime_ms = seen->mtime_ms;
    }
    return QDateTime::fromMSecsSinceEpoch(*entry.mtime_ms, Qt::UTC);
}

std::unexpected<std::error_code> patcher::fail_on(utils::error error, std::string_view reason,
                                                  std::string_view relative_path)
{
    const auto why = reason.empty() ? std::make_error_code(std::errc::io_error).message() : std::string(reason);
    last_failure_ = utils::format("{}: {}", why, relative_path);
    return utils::fail(error);
}

void patcher::close_file(const std::string& relative_path)
{
    open_files_.erase(relative_path);
}

void patcher::erase_local_entry(patchdb::file_list::iterator entry)
{
    local_index_.clear();
    local_db_->files.erase(entry);
    local_db_may_change();
}

void patcher::close_read_only_files()
{
    std::erase_if(open_files_, [](const auto& item) { return !item.second.writable; });
}

void patcher::remove_save_leftovers() const
{
    core::remove_save_leftovers(local_db_path_);
}

void patcher::save_local_db()
{
    if (!local_db_) return;
    std::error_code ec;
    if (fs::is_directory(root_, ec)) fs::create_directories(local_db_path_.parent_path(), ec);
    local_db_saved_ = write_patchdb(*local_db_, local_db_path_).has_value();
}

} // namespace morvek::core
