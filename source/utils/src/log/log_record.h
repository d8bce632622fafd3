#pragma once

#include <cstdint>
#include <string>

namespace morvek::utils {

// What a sink receives: the message, and the text its decorators build from it.
struct log_record {
    std::string message;
    std::string text;
    std::string file;
    std::int64_t time = 0; // 100-ns ticks since 1970-01-01 UTC
    std::uint32_t line = 0;
    std::uint32_t level = 0;
};

} // namespace morvek::utils
