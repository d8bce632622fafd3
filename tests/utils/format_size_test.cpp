/*
 * Tests format_size and locale_from_names. format_size divides a signed count by powers of 1000
 * within an exponent range and prints the result with the caller's locale. locale_from_names picks
 * the first usable locale from a list of names and otherwise falls back to the environment. Number
 * formats come from a custom numpunct, so the expected texts do not depend on the locales
 * installed on the machine. A guard restores LC_ALL after each test that changes it.
 */
#include "utils/src/format_size.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <locale>
#include <string>

namespace {

using morvek::utils::format_size;
using morvek::utils::locale_from_names;

// Number formats built here, so that the results do not depend on the locales a machine has.
class grouped_numpunct : public std::numpunct<char> {
public:
    // Grouping "\3" puts digits in groups of three, so the two locales below differ only in which
    // character separates thousands and which marks the fraction.
    grouped_numpunct(char thousands, char point) : thousands_(thousands), point_(point) {}

protected:
    char do_thousands_sep() const override { return thousands_; }
    char do_decimal_point() const override { return point_; }
    std::string do_grouping() const override { return "\3"; }

private:
    char thousands_;
    char point_;
};

// std::locale takes ownership of a facet given with a reference count of zero, so the raw new here
// is released along with the locale.
std::locale english()
{
    return std::locale(std::locale::classic(), new grouped_numpunct(',', '.'));
}

std::locale german()
{
    return std::locale(std::locale::classic(), new grouped_numpunct('.', ','));
}

struct size_case {
    const char* name;
    std::int64_t value;
    int min_exponent;
    int max_exponent;
    int decimals;
    const char* english;
    const char* german;
};

class format_size_cases : public ::testing::TestWithParam<size_case> {};

TEST_P(format_size_cases, formats_with_the_locale_of_the_caller)
{
    const auto& row = GetParam();
    EXPECT_EQ(format_size(row.value, "B", row.min_exponent, row.max_exponent, row.decimals,
                          english()),
              row.english);
    EXPECT_EQ(format_size(row.value, "B", row.min_exponent, row.max_exponent, row.decimals,
                          german()),
              row.german);
}

constexpr auto int64_min = std::numeric_limits<std::int64_t>::min();
constexpr auto int64_max = std::numeric_limits<std::int64_t>::max();

// The rows show that digits are cut, not rounded: 1,234,567 with exponents 1..6 and 2 decimals
// gives 1.23 MB, and 999 gives 0.99 kB. A count stays in a prefix while its whole part is at most
// 1000, so 1,000,999 stays 1,000.99 kB while 1,001,000 moves up to 1.00 MB.
INSTANTIATE_TEST_SUITE_P(
    format_size, format_size_cases,
    ::testing::Values(
        // The panels' arguments: B, 1, 6, 2.
        size_case{"zero_is_a_fraction_of_a_kilobyte", 0, 1, 6, 2, "0.00 kB", "0,00 kB"},
        size_case{"bytes_below_1000_are_cut_not_rounded", 999, 1, 6, 2, "0.99 kB", "0,99 kB"},
        size_case{"one_thousand_kilobytes_stay_kilobytes", 1'000'000, 1, 6, 2, "1,000.00 kB",
                  "1.000,00 kB"},
        size_case{"just_below_the_threshold", 1'000'999, 1, 6, 2, "1,000.99 kB", "1.000,99 kB"},
        size_case{"above_the_threshold_takes_the_next_prefix", 1'001'000, 1, 6, 2, "1.00 MB",
                  "1,00 MB"},
        size_case{"megabytes", 1'234'567, 1, 6, 2, "1.23 MB", "1,23 MB"},
        size_case{"fraction_keeps_leading_zeros", 1'050'000, 1, 6, 2, "1.05 MB", "1,05 MB"},
        size_case{"largest_count_in_exabytes", int64_max, 1, 6, 2, "9.22 EB", "9,22 EB"},
        // Other arguments.
        size_case{"exponent_zero_has_no_fraction", 1'234, 0, 0, 2, "1,234 B", "1.234 B"},
        size_case{"no_decimals_no_point", 1'234'567, 1, 6, 0, "1 MB", "1 MB"},
        size_case{"more_decimals_than_digits_pad_on_the_right", 1'500, 1, 6, 5, "1.50000 kB",
                  "1,50000 kB"},
        size_case{"negative_count_has_one_sign", -1'234'567, 1, 6, 2, "-1.23 MB", "-1,23 MB"},
        size_case{"smallest_count", int64_min, 1, 6, 2, "-9.22 EB", "-9,22 EB"},
        size_case{"max_exponent_is_never_passed", 5'000'000'000, 1, 2, 1, "5,000.0 MB",
                  "5.000,0 MB"},
        size_case{"min_exponent_beyond_any_prefix", 123, 9, 9, 2, "0.00 B", "0,00 B"},
        size_case{"negative_min_exponent_counts_as_zero", 5, -3, 6, 2, "5 B", "5 B"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(format_size, takes_any_unit)
{
    EXPECT_EQ(format_size(2'500, "bit/s", 1, 6, 1, english()), "2.5 kbit/s");
}

// Keeps both the old value and whether LC_ALL was set at all, so that the destructor can unset it
// instead of leaving it set to an empty value.
class environment_locale_guard {
public:
    environment_locale_guard() : saved_(qgetenv("LC_ALL")), had_(qEnvironmentVariableIsSet("LC_ALL")) {}
    ~environment_locale_guard()
    {
        if (had_) qputenv("LC_ALL", saved_);
        else qunsetenv("LC_ALL");
    }

private:
    QByteArray saved_;
    bool had_;
};

TEST(locale_from_names, skips_names_the_library_does_not_know_and_never_throws)
{
    environment_locale_guard guard;
    // An environment naming a locale that is not installed either leaves the classic locale.
    qputenv("LC_ALL", "xx_NOWHERE.UTF-8");
    // Three names that must be skipped without an exception: a hyphenated tag, an empty name and
    // an unknown name.
    const std::array<std::string, 3> names{"en-US", "", "zz_ZZ.NOPE"};
    std::locale chosen;
    ASSERT_NO_THROW(chosen = locale_from_names(names));
    EXPECT_EQ(chosen, std::locale::classic());
    // The classic locale has no grouping and uses '.' as the point, so 1,234,567 prints as 1.23 MB
    // with no thousands separator.
    EXPECT_EQ(format_size(1'234'567, "B", 1, 6, 2, chosen), "1.23 MB");
}

TEST(locale_from_names, takes_the_first_name_that_is_known)
{
    // The first name is not a locale and "C" always is, so the result must be named C.
    const std::array<std::string, 2> names{"not a locale", "C"};
    EXPECT_EQ(locale_from_names(names).name(), "C");
}

TEST(locale_from_names, falls_back_to_the_environment)
{
    environment_locale_guard guard;
    // The only candidate is not taken, so LC_ALL decides, and here it is set to C.
    qputenv("LC_ALL", "C");
    const std::array<std::string, 1> names{"en-GB"};
    EXPECT_EQ(locale_from_names(names).name(), "C");
}

TEST(system_number_locale, never_throws)
{
    std::locale chosen;
    // Only that some text comes out is checked, because the machine's own number locale is not
    // known to the test.
    ASSERT_NO_THROW(chosen = morvek::utils::system_number_locale());
    EXPECT_FALSE(format_size(1'000, "B", 1, 6, 2, chosen).empty());
}

} // namespace
