#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvek::test {

// Collects what the program logs while it lives: the logger sends its lines to the debugger
// channel, whose hook lands here. Each line reads "file.cpp(line) L: message". One at a time.
class log_capture {
public:
    log_capture();
    ~log_capture();
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    std::vector<std::string> lines() const;
    // Lines whose message holds the text.
    std::size_t count(std::string_view text) const;
    bool contains(std::string_view text) const { return count(text) > 0; }
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace morvek::test
