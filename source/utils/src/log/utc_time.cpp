/*
 * Gives the current system time as 100-ns ticks since the Unix epoch and writes such ticks out as
 * UTC text. to_utc_fields breaks ticks into calendar fields, and the three text functions each
 * format those fields in a zero-padded layout.
 */
#include "utils/src/log/utc_time.h"

#include "utils/src/format.h"

#include <chrono>
#include <ctime>

namespace morvek::utils {

std::int64_t now_ticks()
{
    using ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // duration_cast truncates, so any precision finer than 100 ns is dropped.
    return std::chrono::duration_cast<ticks>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

utc_fields to_utc_fields(std::int64_t ticks)
{
    const std::int64_t milliseconds = ticks / 10'000;
    std::int64_t seconds = milliseconds / 1000;
    // For times before the epoch the remainder is negative. At -5,000,000 ticks, milliseconds is
    // -500, so millis becomes 500 and seconds becomes -1, which gives 23:59:59.500 on the day
    // before.
    int millis = static_cast<int>(milliseconds % 1000);
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // gmtime_r fills the caller's tm instead of a shared static, so threads logging at once do not
    // overwrite each other's fields.
    gmtime_r(&time, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis};
}

std::string utc_stamp_text(std::int64_t ticks)
{
    const auto t = to_utc_fields(ticks);
    return format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}+0000", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
}

std::string utc_date_text(std::int64_t ticks)
{
    const auto t = to_utc_fields(ticks);
    return format("{:04}-{:02}-{:02}", t.year, t.month, t.day);
}

std::string utc_file_stamp_text(std::int64_t ticks)
{
    const auto t = to_utc_fields(ticks);
    // Dots separate the time fields because the text becomes a file name, and colons are not
    // allowed in Windows file names.
    return format("{:04}-{:02}-{:02}_{:02}.{:02}.{:02}.{:03}", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
}

} // namespace morvek::utils
