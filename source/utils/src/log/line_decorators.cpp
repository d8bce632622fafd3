/*
 * Decorators that each rewrite a log record's text in place, by level, source position, time or
 * console colour; every one but the newline puts its part before the text already there, so the
 * decorator applied last ends up leftmost.
 */
#include "utils/src/log/line_decorators.h"

#include "utils/src/format.h"
#include "utils/src/log/log_level.h"
#include "utils/src/log/utc_time.h"
#include "platform/src/console.h"

#include <filesystem>
#include <mutex>

namespace morvek::utils {

std::string_view level_letter(std::uint32_t level) noexcept
{
    switch (level) {
    case 1: return "T";
    case 2: return "D";
    case 4: return "I";
    case 8: return "W";
    case 16: return "E";
    case 32: return "F";
    // The six levels are single bits; any other value, a combination included, gets empty text
    // here and in the two functions below, so the line keeps its separator but loses the tag.
    default: return "";
    }
}

std::string_view level_color(std::uint32_t level) noexcept
{
    switch (level) {
    case 1:
    case 2: return "\x1b[1;37m";
    case 4: return "\x1b[32m";
    case 8: return "\x1b[33m";
    case 16: return "\x1b[31m";
    case 32: return "\x1b[41;37m";
    default: return "";
    }
}

std::string_view level_label(std::uint32_t level) noexcept
{
    switch (level) {
    case 1: return "[Trace]   ";
    case 2: return "[Debug]   ";
    case 4: return "[Info]    ";
    case 8: return "[Warning] ";
    case 16: return "[Error]   ";
    case 32: return "[Fatal]   ";
    default: return "";
    }
}

void newline_decorator::apply(log_record& record) const
{
    record.text += '\n';
}

void level_letter_decorator::apply(log_record& record) const
{
    record.text = format("{}: {}", level_letter(record.level), record.text);
}

void level_name_decorator::apply(log_record& record) const
{
    record.text = format("{}- {}", level_label(record.level), record.text);
}

void source_location_decorator::apply(log_record& record) const
{
    record.text = format("{}({}) {}", record.file, record.line, record.text);
}

void source_file_name_decorator::apply(log_record& record) const
{
    const auto name = std::filesystem::path(record.file).filename().u8string();
    record.text = format("{}({}) {}", std::string(name.begin(), name.end()), record.line,
                         record.text);
}

void timestamp_decorator::apply(log_record& record) const
{
    record.text = format("[{}] {}", utc_stamp_text(record.time), record.text);
}

void console_color_decorator::apply(log_record& record) const
{
    static std::once_flag console_prepared;
    // call_once prepares the console exactly once, even when several threads log their first
    // coloured line together, and before any colour code is written.
    std::call_once(console_prepared, [] { platform::enable_console_colors(); });
    record.text = format("{}{}{}", level_color(record.level), record.text, color_reset);
}

} // namespace morvek::utils
