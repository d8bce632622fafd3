#pragma once

#include <cstdint>
#include <locale>
#include <span>
#include <string>

namespace morvek::utils {

// A count of units with a decimal prefix ("1.23 MB"). The integer part is written with the
// locale's digit grouping and the fraction after its decimal point, cut (not rounded) to
// `decimals` digits. The count is scaled by 1000 at least min_exponent times and, while the
// integer part exceeds 1000, further up to max_exponent times. Never throws on odd arguments.
std::string format_size(std::int64_t value, const std::string& unit, int min_exponent,
                        int max_exponent, int decimals, const std::locale& locale);

// The first of the names that the C++ library accepts as a locale, else the environment's
// locale, else the classic one. Never throws: a name the library does not know is skipped.
std::locale locale_from_names(std::span<const std::string> names);

// The locale of the system's number format: Qt's BCP 47 name of the system locale, then its
// POSIX name with ".UTF-8", with the fall-backs of locale_from_names.
std::locale system_number_locale();

} // namespace morvek::utils
