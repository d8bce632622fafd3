#pragma once

#include <cstdint>
#include <string>

namespace morvek::utils {

// Time as 100-nanosecond ticks since 1970-01-01 00:00:00 UTC.
std::int64_t now_ticks();

struct utc_fields {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Broken down in UTC whatever the machine's time zone; milliseconds truncated toward zero.
utc_fields to_utc_fields(std::int64_t ticks);

// "2024-05-06 07:08:09.123+0000"
std::string utc_stamp_text(std::int64_t ticks);
// "2024-05-06"
std::string utc_date_text(std::int64_t ticks);
// "2024-05-06_07.08.09.123"
std::string utc_file_stamp_text(std::int64_t ticks);

} // namespace morvek::utils
