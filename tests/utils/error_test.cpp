/*
 * Checks the utils error category against a table. For each numeric value it checks the message
 * text and the portable condition the value maps to, including values with no enum name. It also
 * checks the category's name, and that make_error_code and the implicit enum conversion both refer
 * to the same category object.
 */
#include "utils/src/error.h"

#include <gtest/gtest.h>

namespace {

using morvek::utils::error;
using morvek::utils::make_error_code;

// One row per value. The name labels the generated test, and the condition is either a std::errc
// or own(value) when no generic condition applies.
struct error_row {
    const char* name;
    int value;
    const char* message;
    std::error_condition condition;
};

// Gives the category as its concrete type, so that name() can be checked against the expected
// text.
const morvek::utils::error_category& category()
{
    return static_cast<const morvek::utils::error_category&>(morvek::utils::utils_category());
}

class error_values : public ::testing::TestWithParam<error_row> {};

TEST_P(error_values, message_and_condition)
{
    const auto& row = GetParam();
    const std::error_code code{row.value, morvek::utils::utils_category()};
    EXPECT_EQ(code.message(), row.message);
    EXPECT_EQ(code.default_error_condition(), row.condition);
}

// The condition a code keeps when the category maps it to nothing generic: the same value in the
// same category, which is what std::error_category's default mapping returns.
std::error_condition own(int value)
{
    return {value, morvek::utils::utils_category()};
}

// Value 11 and value -1 both show that a value without a message of its own gives "unknown error",
// yet still maps to its own condition rather than to a generic one.
INSTANTIATE_TEST_SUITE_P(
    table, error_values,
    ::testing::Values(
        error_row{"ok", 0, "no error", own(0)},
        error_row{"file_not_found", 1, "file was not found at given path",
                  std::errc::no_such_file_or_directory},
        error_row{"parse_failed", 2, "failed to parse file", std::errc::invalid_argument},
        error_row{"empty_directory_path", 3, "directory path is empty", own(3)},
        error_row{"directory_not_found", 4, "directory not found", own(4)},
        error_row{"directory_not_empty", 5, "directory is not empty", std::errc::file_exists},
        error_row{"win32_object_failed", 6, "failed to create win32 object instance", own(6)},
        error_row{"invalid_argument", 7, "provided invalid argument", own(7)},
        error_row{"data_mismatch", 8, "mismatched data", own(8)},
        error_row{"decoding_failed", 9, "decoding of data failed", std::errc::io_error},
        error_row{"network_error", 10, "a network error occurred", own(10)},
        error_row{"lock_held_elsewhere", 11, "unknown error", own(11)},
        error_row{"file_write_failed", 12, "failed to write file", own(12)},
        error_row{"leads_outside", 13, "Leads outside the launcher folder", own(13)},
        error_row{"negative", -1, "unknown error", own(-1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(error_category, is_one_named_object)
{
    EXPECT_STREQ(category().name(), "morvek_utils_error");
    EXPECT_EQ(&make_error_code(error::parse_failed).category(), &morvek::utils::utils_category());
    // The enum converts implicitly, as std::error_code's constructor finds make_error_code.
    const std::error_code code = error::network_error;
    EXPECT_EQ(code, make_error_code(error::network_error));
    // Comparing a code with an errc goes through default_error_condition, so this holds only
    // because file_not_found maps to no_such_file_or_directory.
    EXPECT_TRUE(make_error_code(error::file_not_found) == std::errc::no_such_file_or_directory);
}

} // namespace
