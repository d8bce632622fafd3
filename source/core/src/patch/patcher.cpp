#include "core/src/patch/patcher.h"

#include "core/src/config/launcher_files.h"
#include "core/src/patch/patchdb_reader.h"
#include "core/src/patch/patchdb_save.h"
#include "platform/src/file_io.h"
#include "platform/src/file_status.h"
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

// The bytes of the file that the new content can take over without the disk growing: at most what
// the file system holds for it. An update cut short leaves files at their full size but with holes
// where no block was written yet, and writing into a hole takes new space. A file with other names
// gives nothing: they keep what it holds, and the update writes a copy of it.
std::int64_t space_held(const fs::path& file)
{
    const auto status = platform::look_at(file.c_str(), true);
    if (!status || status->links > 1) return 0;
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
    : root_(std::move(root)), local_db_path_(std::move(local_db_path)), containment_(root_),
      open_files_(root_, containment_), last_flush_(std::chrono::system_clock::now())
{
    // Asked of every path a scan lists: worked out once.
    own_db_relative_ = utils::path_to_string(local_db_path_.lexically_relative(root_));
    if (own_db_relative_.starts_with("..")) own_db_relative_.clear();
}

patcher::~patcher()
{
    if (final_flush_) (void)flush(std::nullopt);
    save_local_db();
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
    local_db_.reset(std::move(*db), true);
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
    missing_.reset();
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
    return missing_.list();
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
    return missing_.contains(id);
}

std::int64_t patcher::length_of(const block_index::place& place) const
{
    if (!remote_db_) return 0;
    const std::int64_t b = remote_db_->block_size;
    const std::int64_t i = place.index;
    const auto s = place.entry().size;
    return (i + 1) * b <= s ? b : s - b * i;
}

bool patcher::is_launcher_state(std::string_view text) const
{
    // Both patchers share the launcher folder as their root, so each leaves the other's database
    // alone too; a database kept elsewhere below the root is this patcher's own.
    if (launcher_files::is_own_path(text)) return true;
    return !own_db_relative_.empty() && launcher_files::is_or_stages(text, own_db_relative_, launcher_files::save_suffix);
}

std::unexpected<std::error_code> patcher::fail_on(utils::error error, std::string_view reason,
                                                  std::string_view relative_path)
{
    const auto why = reason.empty() ? std::make_error_code(std::errc::io_error).message() : std::string(reason);
    last_failure_ = utils::format("{}: {}", why, relative_path);
    return utils::fail(error);
}

std::unexpected<std::error_code> patcher::fail_on(utils::error error, const std::error_code& reason,
                                                  std::string_view relative_path)
{
    return fail_on(error, reason ? reason.message() : std::string(), relative_path);
}

void patcher::erase_local_entry(patchdb::file_list::const_iterator entry)
{
    local_index_.clear();
    local_db_.change().files.erase(entry);
}

void patcher::remove_save_leftovers() const
{
    core::remove_save_leftovers(local_db_path_);
}

void patcher::set_dirty(bool dirty)
{
    if (local_db_->is_dirty == dirty) return;
    local_db_.change().is_dirty = dirty;
}

void patcher::save_local_db()
{
    if (!local_db_ || local_db_.saved()) return;
    std::error_code ec;
    if (fs::is_directory(root_, ec)) fs::create_directories(local_db_path_.parent_path(), ec);
    if (write_patchdb(*local_db_, local_db_path_)) local_db_.mark_saved();
}

} // namespace morvek::core
