#pragma once

#include <cerrno>
#include <system_error>

namespace morvek::platform {

// An error number of the system as an error code, for calls that return it instead of setting
// errno (posix_spawn and its helpers).
inline std::error_code error_of(int number)
{
    return {number, std::system_category()};
}

// Why the last failed system call of this thread failed.
inline std::error_code last_error()
{
    return error_of(errno);
}

} // namespace morvek::platform
