#pragma once

#include "core/src/patch/patchdb.h"
#include "platform/src/descriptor.h"
#include "platform/src/file_status.h"

#include <QDateTime>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>

namespace morvek::core {

class root_containment;

// The files a patcher reads and writes at offsets, by their paths relative to its root, each opened
// once for as long as it is in use. Paths that lead outside the root, and anything but a regular
// file, are never opened. A file is written only while one flush writes it, and read while one
// reuse reads it; at most a few hundred are open at once.
class open_file_cache {
public:
    struct file {
        // Read and written at offsets only, so a bare descriptor serves.
        platform::owned_descriptor handle;
        bool writable = false;
        std::uint64_t last_use = 0;
        // The file's size as the open found it and the writes since left it, for writes that need
        // not ask the file system again; -1 while the file is not open.
        std::int64_t size = -1;
        // The file's time stamp while nothing was written to it since the open looked at it.
        std::optional<std::int64_t> mtime_ms;
        // Which file the open found at the name.
        platform::file_identity identity;

        // Cuts or extends a file opened for writing to the size, unless it has that size already.
        std::error_code resize(std::int64_t new_size);
        // The time stamp of the open file as its writes left it; none when the file system will
        // not say.
        std::optional<QDateTime> written_time();
    };

    open_file_cache(std::filesystem::path root, root_containment& containment);

    // The file root / relative_path, opened for reading, or for reading and writing, as far as
    // possible (a file already open for writing serves a read); failure() says why it is not open.
    // A file the scan found missing is created without a look at what the open found, when
    // nothing has taken its name since.
    file& open(const std::string& relative_path, bool writable, bool found_missing = false);
    // Why the last open left its file closed.
    const std::string& failure() const noexcept { return failure_; }

    void close(const std::string& relative_path) { files_.erase(relative_path); }
    void close_read_only();
    std::size_t size() const noexcept { return files_.size(); }

private:
    // Closes the least recently used half once the bound is reached; those files reopen on demand.
    void make_room();

    std::filesystem::path root_;
    root_containment& containment_;
    std::unordered_map<std::string, file, patchdb_path_hash, patchdb_path_equal> files_;
    std::uint64_t use_counter_ = 0;
    std::string failure_;
};

} // namespace morvek::core
