#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <system_error>

namespace morvek::platform {

// Whether the descriptor and the name, not following a link, lead to the same file.
bool same_file(int handle, const std::filesystem::path& path);

// An open temporary, locked for as long as it is open: the lock is what tells a write under way
// from a leftover. Unless it took its final name, it goes when it is closed.
class temporary {
public:
    temporary(std::filesystem::path path, int handle);
    temporary(temporary&& other) noexcept;
    temporary& operator=(temporary&&) = delete;
    ~temporary();

    const std::filesystem::path& path() const { return path_; }
    int handle() const { return handle_; }
    void mark_renamed() { renamed_ = true; }
    // Hands the descriptor of a temporary that took its final name over to the caller.
    int release();

private:
    std::filesystem::path path_;
    int handle_ = -1;
    bool renamed_ = false;
};

// A temporary of this step alone, at a name fresh_name draws (fresh_temporary or
// fresh_temporary_in), created new, never through a link, readable by its owner alone, and locked.
std::expected<temporary, std::error_code> create_temporary(const std::function<std::filesystem::path()>& fresh_name);

} // namespace morvek::platform
