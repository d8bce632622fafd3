/*
 * Implements the sinks that a log record passes through. dispatch filters on the level mask, runs
 * the decorators over the record and calls the concrete write: to standard output, to the debugger
 * through the platform call, or appended to a C file stream. File sinks also create their folder
 * on open, prune their own old files, and, for the dated kinds, build the file name from a prefix
 * and a date part fixed when the sink is made.
 */
#include "utils/src/log/logger_sinks.h"

#include "utils/src/format.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"
#include "utils/src/log/utc_time.h"
#include "platform/src/debugger.h"

#include <chrono>
#include <iostream>

namespace morvek::utils {

void log_sink::add_decorator(std::unique_ptr<line_decorator> decorator)
{
    decorators_.push_back(std::move(decorator));
}

void log_sink::dispatch(log_record& record)
{
    // level carries one severity bit, so a mask of 63 passes every level and a mask of 0 passes
    // none.
    if ((level_mask_ & record.level) == 0) return;
    // Decorators run before write and change the caller's record, which is why the logger passes
    // each sink its own copy.
    for (const auto& decorator : decorators_) decorator->apply(record);
    write(record);
}

void console_sink::write(const log_record& record)
{
    // Flushing after every line keeps console output in step with the program even when it stops
    // soon after.
    std::cout << record.text << std::flush;
}

void debugger_sink::write(const log_record& record)
{
    platform::debugger_output(record.text);
}

void file_sink::write(const log_record& record)
{
    // Until open succeeds the sink drops lines without a word.
    if (!stream_) return;
    std::fwrite(record.text.data(), 1, record.text.size(), stream_.get());
    // Levels are single bits, so >= flush_level_ means this level or any more severe one.
    if (record.level >= flush_level_) std::fflush(stream_.get());
    // A failed write (a full disk) is not reported; clearing lets the next line try again.
    std::clearerr(stream_.get());
}

bool file_sink::open()
{
    const auto path = full_path();
    // The old stream is closed first, so a failed open leaves is_open false rather than writing on
    // to the previous file.
    stream_.reset();

    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    if (ec) {
        // Warnings go through the process logger, so they reach whichever sinks it holds at that
        // moment.
        MORVEK_LOG_WARNING("Failed to create directory {} error: {}", path_to_string(directory_),
                           ec.message());
        return false;
    }

    // "ab" appends without newline translation, so an existing file keeps its earlier lines.
    auto opened = platform::open_c_stream(path, "ab");
    if (!opened) {
        const auto& code = opened.error();
        MORVEK_LOG_WARNING(
            "Exception opening or closing file {}\nError: {}\nError core: {}\nCategory: {}\n "
            "Message {} ",
            path_to_string(path), "failed to open the file", code.value(), code.category().name(),
            code.message());
        return false;
    }
    stream_ = std::move(*opened);
    return true;
}

void file_sink::remove_old_logs(std::int32_t seconds)
{
    namespace fs = std::filesystem;
    // A file counts as old when its last write is at or before this point. With 86400 seconds,
    // anything not written in the last day is removed.
    const auto threshold = fs::file_time_type::clock::now() - std::chrono::seconds(seconds);

    std::error_code ec;
    fs::directory_iterator it(directory_, ec);
    // An unreadable folder, or an error while stepping through it, ends the scan quietly; files
    // already removed stay removed.
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        const auto& entry = *it;
        std::error_code entry_ec;
        if (!entry.is_regular_file(entry_ec)) continue;
        const auto extension = to_string(entry.path().extension().u8string());
        // Extensions are compared with the dot and case-sensitively, so "x.LOG" is kept.
        if (std::find(removable_extensions_.begin(), removable_extensions_.end(), extension) ==
            removable_extensions_.end()) {
            continue;
        }
        if (!prefix_.empty() && !to_string(entry.path().stem().u8string()).starts_with(prefix_)) {
            continue;
        }
        const auto written = fs::last_write_time(entry.path(), entry_ec);
        // A file whose write time cannot be read is removed as well; any failure to remove it is
        // ignored.
        if (entry_ec || written <= threshold) fs::remove(entry.path(), entry_ec);
    }
}

dated_file_sink::dated_file_sink(log_sink_type type, std::string dated_part) : file_sink(type)
{
    dated_part_ = std::move(dated_part);
    // prefix_ is still empty here, so until set_name is called the file name is just the dated
    // part.
    file_name_ = prefix_ + dated_part_;
}

void dated_file_sink::set_name(const std::string& prefix)
{
    prefix_ = prefix;
    file_name_ = prefix_ + dated_part_;
}

daily_file_sink::daily_file_sink()
    : dated_file_sink(log_sink_type::daily_file, utc_date_text(now_ticks()) + "_log.txt")
{
}

// The date and time are taken once here; a sink that runs past midnight keeps writing to the same
// file name.
session_file_sink::session_file_sink() : session_file_sink(now_ticks()) {}

session_file_sink::session_file_sink(std::int64_t created_ticks)
    : dated_file_sink(log_sink_type::session_file, utc_file_stamp_text(created_ticks) + ".log")
{
}

daily_tagged_file_sink::daily_tagged_file_sink()
    : dated_file_sink(log_sink_type::daily_tagged_file,
                      format("{}_{:x}_log.txt", utc_date_text(now_ticks()), 0))
{
}

} // namespace morvek::utils
