/*
 * Checks every row of configuration_options::rows, the table that ties configuration members to
 * their keys, files and ranges. Each row is a variant of option_row, text_row, enum_row, flags_row
 * or fixed_row; tests visit the row at a parameter index and pick an overload by its type.
 * whole_table gives each row values other than its initial one, saves, and loads them in a new
 * context standing for the next start, while fixed rows are read back from the written option
 * file. ranged_row stores one past a row's last value in its file and checks that loading falls
 * back to the initial value.
 */
#include "core/src/config/configuration_options.h"
#include "core/src/config/context.h"
#include "core/src/config/option_file.h"

#include "support/temp_context.h"
#include "support/text_files.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morvek::core::configuration;
using morvek::core::configuration_options;
using morvek::core::enum_row;
using morvek::core::fixed_row;
using morvek::core::flags_row;
using morvek::core::option_place_t;
using morvek::core::option_row;
using morvek::core::text_row;
using morvek::test::write_text;

constexpr const auto& rows = configuration_options::rows;

template <typename Row>
std::string_view first_key(const Row& row)
{
    // A flags row has no key of its own, so it is named after its first flag's key.
    if constexpr (requires { row.flags; }) {
        return row.flags.front().key;
    } else {
        return row.key;
    }
}

// Test names may hold only letters, digits and underscores, so every other character of the key
// becomes an underscore; the cast to unsigned char keeps isalnum defined for bytes above 127.
std::string row_name(const ::testing::TestParamInfo<std::size_t>& info)
{
    auto name = std::string(std::visit([](const auto& row) { return first_key(row); }, rows[info.param]));
    for (auto& character : name) {
        if (!std::isalnum(static_cast<unsigned char>(character))) character = '_';
    }
    return name;
}

// Values other than the row's initial one, within its range.
std::vector<bool> changed_values(const option_row<bool>& row)
{
    return {!row.initial};
}

std::vector<std::int32_t> changed_values(const option_row<std::int32_t>& row)
{
    return {row.initial + 1};
}

std::vector<std::optional<std::string>> changed_values(const text_row&)
{
    // Quotes and brackets check that a text is escaped when written and read back whole.
    return {"a \"quoted\" [text]"};
}

template <typename Enum>
std::vector<Enum> changed_values(const enum_row<Enum>& row)
{
    std::vector<Enum> values;
    // Walks every number from 0 to the row's last value but the initial one, e.g. last 2 and
    // initial 0 give 1 and 2.
    for (int number = 0; number <= std::to_underlying(row.last); ++number) {
        if (number != std::to_underlying(row.initial)) values.push_back(static_cast<Enum>(number));
    }
    return values;
}

std::vector<std::int32_t> changed_values(const flags_row& row)
{
    std::vector<std::int32_t> values;
    // Every flag's value is tried in turn.
    for (const auto& flag : row.flags) values.push_back(flag.value);
    return values;
}

// Enumerations compared as their numbers, which a failure prints.
template <typename T>
auto comparable(const T& value)
{
    if constexpr (std::is_enum_v<T>) {
        return std::to_underlying(value);
    } else {
        return value;
    }
}

class whole_table : public ::testing::TestWithParam<std::size_t> {
protected:
    // The AI file is written before the first load, so the row for the user's AI has its marker
    // saved and read back.
    whole_table()
    {
        // The marker counts only while the user's own AI is installed.
        write_text(fixture.game_directory() / "AI" / "USER_AI" / "AI.lua", "-- ai");
        fixture.config().load();
    }

    template <typename Row>
    void check_survives(const Row& row)
    {
        const auto values = changed_values(row);
        ASSERT_FALSE(values.empty());
        for (const auto& value : values) {
            // row.member is a pointer to the configuration's member, so the value is set straight
            // on the field the row describes.
            fixture.config().*row.member = value;
            ASSERT_TRUE(fixture.config().save());
            // A new context on the same folders stands for the next start and reads only what was
            // saved.
            const auto next_run = fixture.make_context();
            next_run->configuration()->load();
            EXPECT_EQ(comparable(next_run->configuration()->*row.member), comparable(value));
        }
    }

    void check_survives(const fixed_row& row)
    {
        // A fixed row lives only in the option file and is written whatever the configuration
        // holds, so the saved file is read directly.
        ASSERT_EQ(row.place, option_place_t::option_info);
        ASSERT_TRUE(fixture.config().save());
        const auto written = morvek::core::load_option_file(fixture.game_directory() / "SaveData" / "OptionInfo.lua");
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(morvek::core::get_option_int(written->option_values(), row.key), row.value);
    }

    morvek::test::temp_context fixture;
};

TEST_P(whole_table, a_changed_value_survives_a_save_and_a_load)
{
    std::visit([this](const auto& row) { check_survives(row); }, rows[GetParam()]);
}

std::vector<std::size_t> every_row()
{
    // One index per row, so each row becomes its own test case.
    std::vector<std::size_t> indices(rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) indices[index] = index;
    return indices;
}

INSTANTIATE_TEST_SUITE_P(table, whole_table, ::testing::ValuesIn(every_row()), row_name);

class ranged_row : public ::testing::TestWithParam<std::size_t> {
protected:
    // Writes the number under the row's key in its file, alone there.
    void store_number(option_place_t place, std::string_view key, int number)
    {
        const auto game = fixture.game_directory();
        const auto text = std::string(key);
        // QSettings writes the ini when it goes out of scope at the end of this branch, before the
        // test loads.
        if (place == option_place_t::ini) {
            fs::create_directories(game / "qodata");
            const auto file = game / "qodata" / "quilmarconfig.ini";
            QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
            ini.setValue(QString::fromStdString(text), number);
        } else {
            ASSERT_EQ(place, option_place_t::option_info);
            // The line takes the option file's form with CRLF and is the file's only line.
            write_text(game / "SaveData" / "OptionInfo.lua",
                       "OptionInfoList[\"" + text + "\"] = " + std::to_string(number) + "\r\n");
        }
    }

    morvek::test::temp_context fixture;
};

// The value the configuration held before is not what it falls back to.
TEST_P(ranged_row, an_out_of_range_value_falls_back_to_the_initial_one)
{
    std::visit(
        [this](const auto& row) {
            // Only rows with a last value have a range; the instantiation below passes only those,
            // so the failing branch is never taken.
            if constexpr (requires { row.last; }) {
                auto& config = fixture.config();
                // A non-initial value is set first, so the check shows load replaced it with the
                // initial one rather than keeping what was there.
                config.*row.member = changed_values(row).front();
                // One past last is the smallest number outside the range, e.g. 3 for a last of 2.
                store_number(row.place, row.key, std::to_underlying(row.last) + 1);
                config.load();
                EXPECT_EQ(comparable(config.*row.member), comparable(row.initial));
            } else {
                FAIL() << "not a ranged row";
            }
        },
        rows[GetParam()]);
}

std::vector<std::size_t> ranged_rows()
{
    std::vector<std::size_t> indices;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // The requires expression is decided for each variant alternative at compile time and
        // yields a plain bool here.
        if (std::visit([](const auto& row) { return requires { row.last; }; }, rows[index])) indices.push_back(index);
    }
    return indices;
}

INSTANTIATE_TEST_SUITE_P(table, ranged_row, ::testing::ValuesIn(ranged_rows()), row_name);

} // namespace
