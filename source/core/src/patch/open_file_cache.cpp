#include "core/src/patch/open_file_cache.h"

#include "core/src/config/launcher_files.h"
#include "core/src/patch/root_containment.h"
#include "platform/src/file_replace.h"
#include "platform/src/file_status.h"
#include "platform/src/new_file.h"
#include "platform/src/regular_file.h"
#include "utils/src/error.h"

#include <algorithm>
#include <expected>
#include <utility>
#include <vector>

namespace morvek::core {

namespace fs = std::filesystem;

namespace {

// Open files beyond this are closed, least recently used first, so that a large update never runs
// into the descriptor limit.
constexpr std::size_t max_open_files = 256;

} // namespace

open_file_cache::open_file_cache(fs::path root, root_containment& containment)
    : root_(std::move(root)), containment_(containment)
{
}

void open_file_cache::make_room()
{
    if (files_.size() < max_open_files) return;
    std::vector<std::pair<std::uint64_t, std::string>> by_use;
    by_use.reserve(files_.size());
    for (const auto& [path, entry] : files_) by_use.emplace_back(entry.last_use_, path);
    std::sort(by_use.begin(), by_use.end());
    for (std::size_t i = 0; i < by_use.size() / 2; ++i) files_.erase(by_use[i].second);
}

open_file_cache::file& open_file_cache::open(const std::string& relative_path, bool writable, bool found_missing)
{
    auto found = files_.find(relative_path);
    if (found == files_.end()) {
        make_room();
        found = files_.try_emplace(relative_path).first;
    }
    auto& entry = found->second;
    entry.last_use_ = ++use_counter_;
    failure_.clear();
    if (entry.handle_.is_open()) {
        if (entry.writable_ || !writable) return entry;
        entry.handle_.close();
    }
    entry.size_ = -1;
    entry.links_ = 1;
    entry.opened_as_.reset();
    entry.last_seen_.reset();
    entry.reached_.clear();
    entry.writable_ = false;
    const auto leads_outside = utils::make_error_code(utils::error::leads_outside);
    // The folders on the way are found inside once for the run. The file's own name is opened
    // without following a link, so that only a link in its place costs the look at where it leads.
    if (!containment_.inside(relative_path, false)) {
        failure_ = leads_outside;
        return entry;
    }
    const auto full = root_ / relative_path;
    const auto open_name = [&]() -> std::expected<platform::opened_file, std::error_code> {
        if (writable && found_missing) {
            // Only a file the open itself made is taken as it is: empty and regular, with no link
            // followed. Whatever took the name since goes the way below, which looks at it.
            const auto created = platform::create_new_file(full);
            if (created) return platform::opened_file{*created, 0, std::nullopt, {}};
            if (created.error() != std::errc::file_exists) return std::unexpected(created.error());
        }
        auto opened = platform::open_regular_file(full, writable, false);
        if (opened || opened.error() != std::errc::too_many_symbolic_link_levels) return opened;
        auto reached = containment_.reached(relative_path);
        if (!reached) return std::unexpected(leads_outside);
        entry.reached_ = std::move(*reached);
        // Only to a file that is there: where a link that leads nowhere points is not known to
        // lie inside the root until something is created there.
        return platform::open_regular_file(root_ / entry.reached_, writable, true, false);
    };
    auto opened = open_name();
    if (!opened && writable && opened.error() == std::errc::no_such_file_or_directory) {
        // The first file written into a folder that is not there yet.
        std::error_code ec;
        fs::create_directories(full.parent_path(), ec);
        if (ec) {
            failure_ = ec;
            return entry;
        }
        opened = open_name();
    }
    if (!opened) {
        failure_ = opened.error();
        return entry;
    }
    // Written at offsets, one call for each run of blocks that follow each other, so a failed
    // write is seen at the write.
    entry.handle_ = platform::owned_descriptor(opened->handle);
    entry.writable_ = writable;
    entry.size_ = opened->size;
    entry.links_ = opened->links;
    entry.opened_as_ = opened->version();
    entry.last_seen_ = entry.opened_as_;
    return entry;
}

std::expected<platform::file_version, std::error_code> open_file_cache::take_own_copy(const std::string& relative_path,
                                                                                   file& opened)
{
    const auto& name = opened.reached_.empty() ? relative_path : opened.reached_;
    const auto copy = platform::take_own_copy(opened.handle_.get(), root_ / name, launcher_files::own_copy_suffix);
    if (!copy) return std::unexpected(copy.error());
    // Looked at before it is let go: the copy took a name off it.
    const auto left = platform::look_at(opened.handle_.get());
    opened.handle_ = platform::owned_descriptor(*copy);
    opened.links_ = 1;
    opened.last_seen_.reset();
    if (!left) return std::unexpected(left.error());
    return left->version();
}

std::expected<std::int64_t, std::error_code> open_file_cache::file::read_at(std::int64_t offset, void* data,
                                                                            std::int64_t size) const
{
    return platform::read_at(handle_.get(), offset, data, size);
}

std::error_code open_file_cache::file::write_at(std::int64_t offset, std::span<const std::span<const std::uint8_t>> pieces)
{
    // A write that fails part way may have changed the file all the same.
    last_seen_.reset();
    if (const auto failed = platform::write_at(handle_.get(), offset, pieces)) return failed;
    std::int64_t length = 0;
    for (const auto& piece : pieces) length += static_cast<std::int64_t>(piece.size());
    size_ = std::max(size_, offset + length);
    return {};
}

std::error_code open_file_cache::file::resize(std::int64_t new_size)
{
    if (size_ == new_size) return {};
    last_seen_.reset();
    if (const auto failed = platform::resize_descriptor(handle_.get(), new_size)) return failed;
    size_ = new_size;
    return {};
}

std::expected<platform::file_version, std::error_code> open_file_cache::file::now()
{
    // Writes set the times as they land, not when the file is closed: a look at the open file
    // sees what a look at its name after the close would, and cannot see another file that took
    // the name meanwhile.
    if (!last_seen_) {
        const auto seen = platform::look_at(handle_.get());
        if (!seen) return std::unexpected(seen.error());
        last_seen_ = seen->version();
    }
    return *last_seen_;
}

std::optional<QDateTime> open_file_cache::file::written_time()
{
    const auto seen = now();
    if (!seen) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(seen->mtime_ms, Qt::UTC);
}

void open_file_cache::close_read_only()
{
    std::erase_if(files_, [](const auto& item) { return !item.second.writable_; });
}

} // namespace morvek::core
