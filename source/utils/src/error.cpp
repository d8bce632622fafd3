/*
 * Gives the utils error enumeration its std::error_category: a name, a message for each value, and
 * the generic conditions some values compare equal to; make_error_code binds each value to the
 * single category object.
 */
#include "utils/src/error.h"

namespace morvek::utils {
namespace {

constinit const error_category the_category{};

} // namespace

const char* error_category::name() const noexcept
{
    return "morvek_utils_error";
}

std::string error_category::message(int value) const
{
    // The cast is valid for any int because the enumeration has a fixed underlying type; a value
    // with no enumerator, such as 11, reaches the "unknown error" return.
    switch (static_cast<error>(value)) {
    case error::ok: return "no error";
    case error::file_not_found: return "file was not found at given path";
    case error::parse_failed: return "failed to parse file";
    case error::empty_directory_path: return "directory path is empty";
    case error::directory_not_found: return "directory not found";
    case error::directory_not_empty: return "directory is not empty";
    case error::win32_object_failed: return "failed to create win32 object instance";
    case error::invalid_argument: return "provided invalid argument";
    case error::data_mismatch: return "mismatched data";
    case error::decoding_failed: return "decoding of data failed";
    case error::network_error: return "a network error occurred";
    case error::file_write_failed: return "failed to write file";
    // Shown to the user after the step that failed and before the file, as the system's reasons are.
    case error::leads_outside: return "Leads outside the launcher folder";
    }
    return "unknown error";
}

std::error_condition error_category::default_error_condition(int value) const noexcept
{
    // Mapping these four lets callers test a code against std::errc, e.g. file_not_found equals
    // std::errc::no_such_file_or_directory; every other value is a condition of this category
    // only.
    switch (static_cast<error>(value)) {
    case error::file_not_found: return std::errc::no_such_file_or_directory;
    case error::parse_failed: return std::errc::invalid_argument;
    case error::directory_not_empty: return std::errc::file_exists;
    case error::decoding_failed: return std::errc::io_error;
    default: return {value, *this};
    }
}

const std::error_category& utils_category() noexcept
{
    return the_category;
}

std::error_code make_error_code(error value) noexcept
{
    return {static_cast<int>(value), the_category};
}

} // namespace morvek::utils
