#include "utils/src/format_size.h"

#include "utils/src/format.h"
#include "utils/src/text.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string_view>

namespace morvek::utils {
namespace {

constexpr std::array<std::string_view, 7> prefixes{"", "k", "M", "G", "T", "P", "E"};

// 1000^7 is beyond the range of the count, so every exponent from 7 on scales it to 0 and has
// no prefix; clamping keeps the arithmetic below within range.
constexpr int exponent_limit = 7;

std::optional<std::uint64_t> power_of_1000(int exponent)
{
    if (exponent >= exponent_limit) return std::nullopt;
    std::uint64_t power = 1;
    for (int i = 0; i < exponent; ++i) power *= 1000;
    return power;
}

std::optional<std::locale> try_locale(const char* name)
{
    try {
        return std::locale(name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::string format_size(std::int64_t value, const std::string& unit, int min_exponent,
                        int max_exponent, int decimals, const std::locale& locale)
{
    // The magnitude carries the digits so that a negative count gets one sign in front, and the
    // smallest int64 has a magnitude too.
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                 : static_cast<std::uint64_t>(value);

    int exponent = std::clamp(min_exponent, 0, exponent_limit);
    const int highest = std::clamp(max_exponent, 0, exponent_limit);
    std::uint64_t integer = magnitude;
    for (int i = 0; i < exponent; ++i) integer /= 1000;
    // 1000 of a unit stay in that unit ("1,000.00 kB"); only above it the next prefix is taken.
    while (exponent < highest && integer >= 1001) {
        integer /= 1000;
        ++exponent;
    }

    const std::string_view prefix =
        static_cast<std::size_t>(exponent) < prefixes.size() ? prefixes[exponent] : "";
    const std::string unit_text = utils::format("{}{}", prefix, unit);
    const std::string_view sign = negative ? "-" : "";

    if (decimals >= 1 && exponent >= 1) {
        const auto power = power_of_1000(exponent);
        const std::uint64_t fraction = power ? magnitude % *power : magnitude;
        // The fraction has three digits per exponent step; it is cut to `decimals` digits, and
        // padded with zeros on the right when more digits are asked for than it has.
        std::string digits = std::to_string(fraction);
        const auto width = static_cast<std::size_t>(exponent) * 3;
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        digits.resize(static_cast<std::size_t>(decimals), '0');
        const char point = std::use_facet<std::numpunct<char>>(locale).decimal_point();
        return utils::format(locale, "{}{:L}{}{} {}", sign, integer, point, digits, unit_text);
    }
    return utils::format(locale, "{}{:L} {}", sign, integer, unit_text);
}

std::locale locale_from_names(std::span<const std::string> names)
{
    for (const auto& name : names) {
        if (name.empty()) continue;
        if (auto locale = try_locale(name.c_str())) return *locale;
    }
    // The environment may name a locale that is not installed either.
    if (auto locale = try_locale("")) return *locale;
    return std::locale::classic();
}

std::locale system_number_locale()
{
    const QLocale system = QLocale::system();
    const std::array<std::string, 2> names{utils::to_string(system.bcp47Name()),
                                           utils::to_string(system.name()) + ".UTF-8"};
    return locale_from_names(names);
}

} // namespace morvek::utils
