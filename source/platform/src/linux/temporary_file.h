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
    // The permission bits it was made with, as the umask left them.
    std::filesystem::perms permissions() const { return permissions_; }
    void mark_renamed() { renamed_ = true; }
    // Hands the descriptor of a temporary that took its final name over to the caller.
    int release();

private:
    friend std::expected<temporary, std::error_code> create_temporary(const std::function<std::filesystem::path()>&,
                                                                     std::filesystem::perms);

    std::filesystem::path path_;
    int handle_ = -1;
    bool renamed_ = false;
    std::filesystem::perms permissions_ = std::filesystem::perms::none;
};

// A temporary of this step alone, at a name fresh_name draws (fresh_temporary or
// fresh_temporary_in), created new, never through a link, with the permission bits (less the
// umask), and locked. By default its owner's alone until it is whole: the settings hold the stored
// login.
std::expected<temporary, std::error_code> create_temporary(
    const std::function<std::filesystem::path()>& fresh_name,
    std::filesystem::perms permissions = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

} // namespace morvek::platform
