#pragma once

#include "core/src/patch/patchdb.h"
#include "platform/src/descriptor.h"
#include "platform/src/file_status.h"

#include <QDateTime>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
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
    // One open file. Its reads and writes go through it, so that it knows what it is at every step:
    // its size, and what it was as the open found it or as its own writes last left it.
    class file {
    public:
        bool is_open() const noexcept { return handle_.is_open(); }
        bool writable() const noexcept { return writable_; }
        // The size as the open found it and the writes since left it; -1 while it is not open.
        std::int64_t size() const noexcept { return size_; }
        // What the open's look found; none for a file the open created new, which no look saw.
        const std::optional<platform::file_version>& opened_as() const noexcept { return opened_as_; }
        // Whether the file has other names than the one it was opened by (hard links), which a
        // write in place would change as well.
        bool has_other_names() const noexcept { return links_ > 1; }
        // Where the writes land, relative to the root, when the name opened is a link to it; empty
        // when it is the file's own name.
        const std::string& reached() const noexcept { return reached_; }

        // Reads up to size bytes at the offset; fewer only at the end of the file.
        std::expected<std::int64_t, std::error_code> read_at(std::int64_t offset, void* data, std::int64_t size) const;
        // Writes the pieces back to back from the offset.
        std::error_code write_at(std::int64_t offset, std::span<const std::span<const std::uint8_t>> pieces);
        // Cuts or extends a file opened for writing to the size, unless it has that size already.
        std::error_code resize(std::int64_t new_size);
        // What the file is now, as the open found it or its own writes left it, failed ones
        // included: a look at the descriptor once something was written, which sees this file
        // whatever has taken its name meanwhile.
        std::expected<platform::file_version, std::error_code> now();
        // The time stamp of the file as its writes left it; none when the file system will not say.
        std::optional<QDateTime> written_time();

    private:
        friend class open_file_cache;

        // Read and written at offsets only, so a bare descriptor serves.
        platform::owned_descriptor handle_;
        bool writable_ = false;
        std::uint64_t last_use_ = 0;
        std::int64_t size_ = -1;
        std::uint64_t links_ = 1;
        std::optional<platform::file_version> opened_as_;
        // What the last look at the descriptor found; none once something was written since.
        std::optional<platform::file_version> last_seen_;
        std::string reached_;
    };

    open_file_cache(std::filesystem::path root, root_containment& containment);

    // The file root / relative_path, opened for reading, or for reading and writing, as far as
    // possible (a file already open for writing serves a read); failure() says why it is not open.
    // A file the scan found missing is created without a look at what the open found, when
    // nothing has taken its name since.
    file& open(const std::string& relative_path, bool writable, bool found_missing = false);
    // Why the last open left its file closed: the system's reason, or utils::error::leads_outside.
    const std::error_code& failure() const noexcept { return failure_; }

    // Makes the file open for writing at the path a file of its name's own (platform::take_own_copy:
    // the name the writes reach, a link's target for a link), and the copy the one the cache holds
    // there from now on. What the file copied is now, as its other names keep it: the copy took a
    // name off it.
    std::expected<platform::file_version, std::error_code> take_own_copy(const std::string& relative_path,
                                                                         file& opened);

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
    std::error_code failure_;
};

} // namespace morvek::core
