#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <system_error>
#include <utility>

namespace morvek::utils {

enum class error : std::int32_t {
    ok = 0,
    file_not_found = 1,
    parse_failed = 2,
    empty_directory_path = 3,
    directory_not_found = 4,
    directory_not_empty = 5,
    win32_object_failed = 6,
    invalid_argument = 7,
    data_mismatch = 8,
    decoding_failed = 9,
    network_error = 10,
    // 11 is the game-data lock held by another process, which has no name of its own.
    // A file the program writes whole could not be written: the data it holds is unchanged.
    file_write_failed = 12,
    // A path, or a link on the way, leads out of the folder the program keeps its files in:
    // nothing there is read, written or deleted.
    leads_outside = 13,
};

class error_category final : public std::error_category {
public:
    constexpr error_category() noexcept = default;

    const char* name() const noexcept override;
    std::string message(int value) const override;
    std::error_condition default_error_condition(int value) const noexcept override;
};

// The single category object; constant-initialised, so it is usable before main and during exit.
const std::error_category& utils_category() noexcept;

std::error_code make_error_code(error value) noexcept;

// Results of operations that can fail: a value, or the error that stopped them.
template <typename T>
using result = std::expected<T, std::error_code>;

// Where a message must travel with the code.
struct error_with_message {
    std::error_code code;
    std::string message;
};

template <typename T>
using result_with_message = std::expected<T, error_with_message>;

inline std::unexpected<std::error_code> fail(error value)
{
    return std::unexpected(make_error_code(value));
}

} // namespace morvek::utils

template <>
struct std::is_error_code_enum<morvek::utils::error> : std::true_type {};
