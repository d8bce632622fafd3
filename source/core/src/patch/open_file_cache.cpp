#include "core/src/patch/open_file_cache.h"

#include "core/src/patch/root_containment.h"
#include "platform/src/file_status.h"
#include "platform/src/new_file.h"
#include "platform/src/regular_file.h"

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
    for (const auto& [path, entry] : files_) by_use.emplace_back(entry.last_use, path);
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
    entry.last_use = ++use_counter_;
    failure_.clear();
    if (entry.handle.is_open()) {
        if (entry.writable || !writable) return entry;
        entry.handle.close();
    }
    entry.size = -1;
    entry.mtime_ms.reset();
    entry.identity = {};
    entry.writable = false;
    // The folders on the way are found inside once for the run. The file's own name is opened
    // without following a link, so that only a link in its place costs the look at where it leads.
    if (!containment_.inside(relative_path, false)) {
        failure_ = root_containment::leads_outside;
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
        if (!containment_.inside(relative_path)) return std::unexpected(std::error_code());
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
            failure_ = ec.message();
            return entry;
        }
        opened = open_name();
    }
    if (!opened) {
        failure_ = opened.error() ? opened.error().message() : std::string(root_containment::leads_outside);
        return entry;
    }
    // Written at offsets, one call for each run of blocks that follow each other, so a failed
    // write is seen at the write.
    entry.handle = platform::owned_descriptor(opened->handle);
    entry.writable = writable;
    entry.size = opened->size;
    entry.mtime_ms = opened->mtime_ms;
    entry.identity = opened->identity;
    return entry;
}

std::error_code open_file_cache::file::resize(std::int64_t new_size)
{
    if (size == new_size) return {};
    if (const auto failed = platform::resize_descriptor(handle.get(), new_size)) return failed;
    size = new_size;
    mtime_ms.reset();
    return {};
}

std::optional<QDateTime> open_file_cache::file::written_time()
{
    // Writes set the time stamp as they land, not when the file is closed: a look at the open
    // file sees what a look at its name after the close would, and cannot see another file that
    // took the name meanwhile.
    if (!mtime_ms) {
        const auto seen = platform::look_at(handle.get());
        if (!seen) return std::nullopt;
        mtime_ms = seen->mtime_ms;
    }
    return QDateTime::fromMSecsSinceEpoch(*mtime_ms, Qt::UTC);
}

void open_file_cache::close_read_only()
{
    std::erase_if(files_, [](const auto& item) { return !item.second.writable; });
}

} // namespace morvek::core
