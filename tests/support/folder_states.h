#pragma once

// Folder states that users' machines have and a test folder does not: file systems that are small
// or read-only, files the super-user may not change, folders the running user may not read, and
// special files. Each holder undoes its state when it goes, whatever the test did meanwhile.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvek::test {

// A file system mounted over a folder for as long as the holder lives: a tmpfs of a given size,
// or the folder itself bound read-only. Needs the super-user; mounted() says whether it worked and
// error() why not.
class scoped_mount {
public:
    static scoped_mount tmpfs(const std::filesystem::path& folder, std::int64_t size_bytes);
    static scoped_mount read_only_bind(const std::filesystem::path& folder);
    ~scoped_mount();
    scoped_mount(scoped_mount&& other) noexcept;
    scoped_mount& operator=(scoped_mount&&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    // A tmpfs takes a new size at once; its files stay.
    bool resize(std::int64_t size_bytes);

private:
    explicit scoped_mount(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

// A file that nobody, the super-user included, may change (the immutable attribute), for as long
// as the holder lives. Not every file system has the attribute: set() says whether it took.
class scoped_immutable {
public:
    explicit scoped_immutable(std::filesystem::path file);
    ~scoped_immutable();
    scoped_immutable(const scoped_immutable&) = delete;
    scoped_immutable& operator=(const scoped_immutable&) = delete;

    bool set() const { return set_; }
    const std::string& error() const { return error_; }

private:
    std::filesystem::path file_;
    bool set_ = false;
    std::string error_;
};

// While it lives, the calling thread, and every thread it starts meanwhile, is held to the
// permission bits of files as any user is: the super-user's right to read and search every folder
// is set aside. For an ordinary user nothing changes.
class without_file_privileges {
public:
    without_file_privileges();
    ~without_file_privileges();
    without_file_privileges(const without_file_privileges&) = delete;
    without_file_privileges& operator=(const without_file_privileges&) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
    bool dropped_ = false;
};

bool make_fifo(const std::filesystem::path& file);
// A socket file as a program that has ended leaves it.
bool make_socket_file(const std::filesystem::path& file);
// Lets a reader that waits in open on the FIFO go on (it then reads the end of the data) and
// removes the FIFO, so that no later open waits on it.
void release_fifo_readers(const std::filesystem::path& file);

// What anyone who may write in a folder can leave at a name the launcher writes: links leading
// outside, one to nothing and one to a file someone keeps, a folder with something inside and a
// FIFO.
enum class placed_t { dangling_link, link_to_a_file, folder, fifo };
inline constexpr placed_t all_placed[] = {placed_t::dangling_link, placed_t::link_to_a_file, placed_t::folder,
                                          placed_t::fifo};
std::string placed_name(placed_t kind);

struct placed_thing {
    placed_t kind;
    std::filesystem::path path;
    // Where a link leads; the kept file holds kept_content.
    std::filesystem::path victim;
    static constexpr std::string_view kept_content = "precious";

    // Nothing was written through the thing: a link's target is as it was, or still missing.
    bool nothing_written_through() const;
};

// Places the thing at path (its folder made first); a link's target lies in outside, a folder of
// its own. Empty when the thing could not be made.
std::optional<placed_thing> place(placed_t kind, const std::filesystem::path& path,
                                  const std::filesystem::path& outside);

// The bytes a file system offers for new data below folder.
std::int64_t free_bytes(const std::filesystem::path& folder);

} // namespace morvek::test
