#pragma once

#include "utils/src/error.h"

#include <filesystem>
#include <memory>
#include <string>

namespace morvek::platform {
class system_mutex;
}

namespace morvek::core {

// The lock on the game-data folder, shared by every launcher of the user: whoever holds it may
// write game files. It is never waited for.
class named_mutex {
public:
    // What create reports when another holder owns the lock.
    static constexpr int held_elsewhere_value = 11;

    ~named_mutex();
    named_mutex(const named_mutex&) = delete;
    named_mutex& operator=(const named_mutex&) = delete;

    // Opens the lock called name and, with try_acquire, takes it without waiting. Fails with
    // win32_object_failed when the lock cannot be opened, and with the value 11 of the program's
    // category when it is held elsewhere.
    static utils::result<std::unique_ptr<named_mutex>> create(const std::wstring& name, bool try_acquire);

    bool is_acquired() const noexcept { return acquired_; }
    bool already_existed() const noexcept { return already_existed_; }

    // "Global\quilmar_client::" and the folder's path with colons for backslashes, at most 259
    // characters.
    static std::wstring make_name(const std::filesystem::path& folder);

private:
    explicit named_mutex(std::unique_ptr<platform::system_mutex> handle) noexcept;

    std::unique_ptr<platform::system_mutex> handle_;
    bool already_existed_ = false;
    bool acquired_ = false;
};

} // namespace morvek::core
