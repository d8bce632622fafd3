#pragma once

#include <cstdint>
#include <string_view>

namespace morvek::utils {

// Severity bits; a sink's level mask combines them.
enum class log_level : std::uint32_t {
    trace = 1,
    debug = 2,
    info = 4,
    warning = 8,
    error = 16,
    fatal = 32,
};

inline constexpr std::uint32_t all_log_levels = 63;

constexpr std::uint32_t to_mask(log_level level) noexcept
{
    return static_cast<std::uint32_t>(level);
}

// The three columns of the level table. A value that is not one of the six levels gives "".
std::string_view level_letter(std::uint32_t level) noexcept;
std::string_view level_color(std::uint32_t level) noexcept;
std::string_view level_label(std::uint32_t level) noexcept;
inline constexpr std::string_view color_reset = "\x1b[0m";

} // namespace morvek::utils
