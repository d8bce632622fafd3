#pragma once

#include "utils/src/log/logger_sinks.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace morvek::utils {

// Where configure sends the lines.
enum class log_target : std::uint32_t {
    console = 2,
    debugger = 4,
    daily_tagged_file = 8,
    daily_file = 16,
    session_file = 32,
    named_file = 64,
};

// The one process-wide logger.
class logger {
public:
    static logger& instance();

    // Records one event and hands it to every sink. Safe from any thread: one record's dispatch
    // over all sinks is serialised, so lines never interleave.
    void log(const char* file, std::uint32_t line, std::uint32_t level, const std::string& message);

    // Replaces the sinks by those the target bits ask for: console, debugger and at most one file.
    void configure(std::uint32_t targets);

    const std::vector<std::unique_ptr<log_sink>>& sinks() const { return sinks_; }
    // The first sink with the tag, or null.
    log_sink* find_sink(log_sink_type type) const;

private:
    logger() = default;

    std::mutex dispatch_mutex_;
    std::vector<std::unique_ptr<log_sink>> sinks_;
};

} // namespace morvek::utils
