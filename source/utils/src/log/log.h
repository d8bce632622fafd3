#pragma once

// The logging calls every part of the program uses: one call per event, with the message formatted
// from std::format-style placeholders.

#include "utils/src/format.h"
#include "utils/src/log/log_level.h"
#include "utils/src/log/logger.h"

namespace morvek::utils {

// The part of a source path after its last slash or backslash.
constexpr const char* source_base_name(const char* path) noexcept
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

} // namespace morvek::utils

#define MORVEK_LOG(level, ...)                                                                    \
    ::morvek::utils::logger::instance().log(::morvek::utils::source_base_name(__FILE__), __LINE__, \
                                            ::morvek::utils::to_mask(level),                       \
                                            ::morvek::utils::format(__VA_ARGS__))

#define MORVEK_LOG_TRACE(...) MORVEK_LOG(::morvek::utils::log_level::trace, __VA_ARGS__)
#define MORVEK_LOG_DEBUG(...) MORVEK_LOG(::morvek::utils::log_level::debug, __VA_ARGS__)
#define MORVEK_LOG_INFO(...) MORVEK_LOG(::morvek::utils::log_level::info, __VA_ARGS__)
#define MORVEK_LOG_WARNING(...) MORVEK_LOG(::morvek::utils::log_level::warning, __VA_ARGS__)
#define MORVEK_LOG_ERROR(...) MORVEK_LOG(::morvek::utils::log_level::error, __VA_ARGS__)
#define MORVEK_LOG_FATAL(...) MORVEK_LOG(::morvek::utils::log_level::fatal, __VA_ARGS__)
