#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

namespace morvek::platform {

// A lock shared by every process of the user that names it the same way. Only one holder at a
// time owns it; nobody ever waits for it.
class system_mutex {
public:
    enum class failure_t {
        open_failed,    // the lock could not be created or opened
        held_elsewhere, // another holder owns it
        lock_failed,    // the system refused the attempt for another reason
    };

    ~system_mutex();
    system_mutex(const system_mutex&) = delete;
    system_mutex& operator=(const system_mutex&) = delete;

    // Creates or opens the lock called name (UTF-8). It is not owned yet.
    static std::expected<std::unique_ptr<system_mutex>, failure_t> open(std::string_view name);

    // Takes ownership without waiting.
    std::expected<void, failure_t> try_lock();
    void unlock();
    bool is_locked() const noexcept { return locked_; }

    // Where the lock of that name lives; exposed so that tests can hold it from another process.
    static std::filesystem::path lock_file_path(std::string_view name);

private:
    explicit system_mutex(int handle) noexcept : handle_(handle) {}

    int handle_ = -1;
    bool locked_ = false;
};

} // namespace morvek::platform
