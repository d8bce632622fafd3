/*
 * Exercises load_option_file and save_option_file, which read and write lines of the form
 * OptionInfoList["key"] = value and CmdOnOffList["/cmd"] = value into the two maps of an
 * option_data. The table test writes one line, loads it, counts the "Invalid line" warnings and
 * the entries, then saves the result and compares the saved file's lines. Further tests cover
 * repeated keys and line endings, the max_option_line_length limit and the stack the reader needs,
 * paths that must be refused, the single summary warning, round trips, failed saves, and the typed
 * getters over the maps.
 */
#include "core/src/config/option_data.h"
#include "core/src/config/option_file.h"

#include "support/bounded_run.h"
#include "support/folder_states.h"
#include "support/log_capture.h"
#include "support/text_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

using morvek::core::option_data;
namespace fs = std::filesystem;
using morvek::test::crlf_lines;
using morvek::test::read_text;
using morvek::test::write_text;

// QTemporaryDir gives a QString; converting it once here lets the tests join file names with
// std::filesystem's operator/.
fs::path temp_path(const QTemporaryDir& dir)
{
    return fs::path(dir.path().toStdString());
}




// One table row: a line as it may stand in the file, the entry line the writer gives back for it,
// and whether the load warns.
struct line_row {
    // Used as the test's name by the generator at the end of the instantiation, so it must be
    // unique and hold only letters, digits and underscores.
    const char* name;
    std::string line;
    // The single entry the line gives, written back as this line; empty: no entry.
    std::string written;
    // True when the load must log exactly one invalid-line warning, false when it must log none.
    bool warning;
};

class option_file_line : public ::testing::TestWithParam<line_row> {};

TEST_P(option_file_line, reads_and_writes_back)
{
    const auto& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = temp_path(dir) / "OptionInfo.lua";
    // The line gets a CRLF ending, the one crlf_lines splits the saved file on.
    write_text(path, row.line + "\r\n");

    // Started before the load, so a warning the load logs is counted by log.count below.
    morvek::test::log_capture log;
    const auto data = morvek::core::load_option_file(path);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(log.count("Invalid line in configuration file: "), row.warning ? 1u : 0u);
    // A row yields at most one entry in either map, so the sum is 0 when written is empty and 1
    // otherwise.
    const auto entries = data->option_values().size() + data->cmd_values().size();
    EXPECT_EQ(entries, row.written.empty() ? 0u : 1u);

    ASSERT_TRUE(morvek::core::save_option_file(*data, path).has_value());
    // Besides the entry line, the saved file splits into two empty strings under crlf_lines;
    // comparing multisets ignores the order of the lines.
    auto expected = std::multiset<std::string>{"", ""};
    if (!row.written.empty()) expected.insert(row.written);
    EXPECT_EQ(crlf_lines(read_text(path)), expected);
}

// The rows show the rules. Blanks around tokens are dropped, and the line is written as Key["k"] =
// v. A number with a fraction, an exponent or more than 32 bits (4294967296) is kept as a double
// and written with six decimals, so 2.5 becomes 2.500000. A command value beyond 32 bits is
// dropped without a warning, a negative one with a warning. Texts come back in double quotes: \n
// turns into a space, \a is dropped, an unknown escape such as \q keeps its backslash, and
// brackets gain one.
INSTANTIATE_TEST_SUITE_P(
    table, option_file_line,
    ::testing::Values(
        line_row{"blanks_everywhere", "  \tOptionInfoList [ \"Bgm_Volume\" ]  =   100 \t ",
                 "OptionInfoList[\"Bgm_Volume\"] = 100", false},
        line_row{"double", "OptionInfoList[\"x\"] = 2.5", "OptionInfoList[\"x\"] = 2.500000",
                 false},
        line_row{"exponent", "OptionInfoList[\"x\"] = -1.5e2",
                 "OptionInfoList[\"x\"] = -150.000000", false},
        line_row{"int_beyond_32_bits_is_a_double", "OptionInfoList[\"x\"] = 4294967296",
                 "OptionInfoList[\"x\"] = 4294967296.000000", false},
        line_row{"negative_int", "OptionInfoList[\"x\"] = -7", "OptionInfoList[\"x\"] = -7",
                 false},
        line_row{"bool", "OptionInfoList[\"x\"] = true", "OptionInfoList[\"x\"] = true", false},
        line_row{"cmd_int", "CmdOnOffList[\"/fog\"] = 0", "CmdOnOffList[\"/fog\"] = 0", false},
        line_row{"cmd_bool", "CmdOnOffList [\"/fog\"]=false", "CmdOnOffList[\"/fog\"] = false",
                 false},
        line_row{"cmd_beyond_32_bits", "CmdOnOffList[\"/fog\"] = 4294967296", "", false},
        line_row{"cmd_negative_is_no_assignment", "CmdOnOffList[\"/fog\"] = -1", "", true},
        line_row{"single_quotes_with_escaped_quote", "OptionInfoList[\"s\"] = 'it\\'s'",
                 "OptionInfoList[\"s\"] = \"it\\'s\"", false},
        line_row{"escaped_double_quote", "OptionInfoList[\"s\"] = \"say \\\"hi\\\"\"",
                 "OptionInfoList[\"s\"] = \"say \\\"hi\\\"\"", false},
        line_row{"control_escape_becomes_space", "OptionInfoList[\"s\"] = \"a\\nb\"",
                 "OptionInfoList[\"s\"] = \"a b\"", false},
        line_row{"bell_escape_is_dropped", "OptionInfoList[\"s\"] = \"a\\ab\"",
                 "OptionInfoList[\"s\"] = \"ab\"", false},
        line_row{"escaped_backslash_before_n", "OptionInfoList[\"p\"] = \"C:\\\\new folder\"",
                 "OptionInfoList[\"p\"] = \"C:\\\\new folder\"", false},
        line_row{"escaped_backslashes_before_a_and_t", "OptionInfoList[\"p\"] = '\\\\aa\\\\\\\\tb'",
                 "OptionInfoList[\"p\"] = \"\\\\aa\\\\\\\\tb\"", false},
        line_row{"unknown_escape_is_kept", "OptionInfoList[\"p\"] = \"a\\qb\"",
                 "OptionInfoList[\"p\"] = \"a\\\\qb\"", false},
        line_row{"brackets_and_backslash", "OptionInfoList[\"s\"] = \"[\\\\]\"",
                 "OptionInfoList[\"s\"] = \"\\[\\\\\\]\"", false},
        line_row{"nil", "OptionInfoList[\"x\"] = nil", "", false},
        line_row{"comment", "-- written by the client", "", false},
        line_row{"empty", "", "", false},
        line_row{"not_a_table", "X = 1", "", true},
        line_row{"unquoted_text", "OptionInfoList[\"x\"] = abc", "", true},
        line_row{"line_too_long_for_the_matcher",
                 "OptionInfoList[\"x\"] = \"" + std::string(50000, 'a') + "\"", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(option_file, last_line_of_a_key_wins_and_lines_may_end_in_lf_or_nothing)
{
    QTemporaryDir dir;
    const auto path = temp_path(dir) / "OptionInfo.lua";
    // The first line ends in LF, the second in CRLF, the third in LF and the last in nothing; key
    // a is assigned three times, with nil in the middle, and the map holds the last value.
    write_text(path, "OptionInfoList[\"a\"] = 1\nOptionInfoList[\"a\"] = nil\r\n"
                     "OptionInfoList[\"a\"] = 3\nCmdOnOffList[\"/b\"] = 1");
    const auto data = morvek::core::load_option_file(path);
    ASSERT_TRUE(data.has_value());
    // A whole number within 32 bits is read as an int, so it equals option_value(3) built from an
    // int literal.
    EXPECT_EQ(data->option_values().at("a"), option_data::option_value(3));
    EXPECT_EQ(data->cmd_values().at("/b"), option_data::cmd_value(1));
}

TEST(option_file, a_long_line_is_dropped_and_the_lines_around_it_are_read)
{
    QTemporaryDir dir;
    const auto path = temp_path(dir) / "OptionInfo.lua";
    // The value alone is max_option_line_length characters, so with the key, the equals sign and
    // the quotes the line is longer than the limit.
    const std::string long_value(morvek::core::max_option_line_length, 'v');
    write_text(path, "OptionInfoList[\"before\"] = 1\r\nOptionInfoList[\"x\"] = \"" + long_value
                         + "\"\r\nOptionInfoList[\"after\"] = 2\r\n");

    morvek::test::log_capture log;
    const auto data = morvek::core::load_option_file(path);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->option_values().size(), 2u);
    EXPECT_TRUE(data->option_values().contains("before"));
    EXPECT_TRUE(data->option_values().contains("after"));
    // The over-long line gives the only warning, while "before" and "after" are still read, so
    // dropping it stops at its own line end.
    ASSERT_EQ(log.count("Invalid line in configuration file: "), 1u);
    // The warning holds fewer than 1000 characters although the line is longer than the limit, so
    // the logged text is shortened.
    EXPECT_LT(log.lines().front().size(), 1000u) << "the whole long line went to the log";

    // Just under the limit the line is matched as usual.
    write_text(path, "OptionInfoList[\"x\"] = \"" + std::string(4000, 'v') + "\"\r\n");
    const auto fitting = morvek::core::load_option_file(path);
    ASSERT_TRUE(fitting.has_value());
    EXPECT_EQ(fitting->option_values().at("x"), option_data::option_value(std::string(4000, 'v')));
}

// The file is the user's and the game client's to write. Every line the reader matches at all is
// matched within the stack a Windows main thread has, up to the longest line it takes.
TEST(option_file, lines_up_to_the_length_limit_are_read_on_a_small_stack)
{
    QTemporaryDir dir;
    const auto path = temp_path(dir) / "OptionInfo.lua";
    // Each line exactly as long as the reader takes: the key's prefix, and a value that fills the rest.
    const auto fill = [](const std::string& prefix, const std::string& open, const std::string& unit,
                         const std::string& close) {
        std::string value;
        // Appends units while one more still keeps the line within the limit, so it stops at the
        // longest line that fits; with one-character units that is exactly max_option_line_length.
        while (prefix.size() + open.size() + value.size() + unit.size() + close.size()
               <= morvek::core::max_option_line_length) {
            value += unit;
        }
        // The full line with CRLF, and the value alone for comparing with what is read.
        return std::pair{prefix + open + value + close + "\r\n", value};
    };
    const auto [plain_line, plain] = fill("OptionInfoList[\"p\"] = ", "\"", "v", "\"");
    // Each unit is a backslash and a double quote, two characters that read as one quote, so the
    // value read holds escaped.size() / 2 quotes and escapes run over the whole line.
    const auto [escaped_line, escaped] = fill("OptionInfoList[\"e\"] = ", "'", "\\\"", "'");
    // Here the key itself fills the line, so a key of the longest size must be matched too.
    const auto [key_line, key] = fill("CmdOnOffList[\"", "", "k", "\"] = 1");
    // For the plain line, 22 characters before the opening quote, the two quotes and the value
    // make exactly the limit, plus 2 for CRLF.
    ASSERT_EQ(plain_line.size(), morvek::core::max_option_line_length + 2);
    write_text(path, plain_line + escaped_line + key_line);

    morvek::test::log_capture log;
    morvek::test::finish_within(morvek::test::must_happen_within, "reading the option file", [&] {
        const auto data = morvek::core::load_option_file(path);
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->option_values().at("p"), option_data::option_value(plain));
        EXPECT_EQ(data->option_values().at("e"), option_data::option_value(std::string(escaped.size() / 2, '"')));
        EXPECT_EQ(data->cmd_values().at(key), option_data::cmd_value(1));
    }, morvek::test::small_thread_stack);
    // None of the three longest lines is dropped.
    EXPECT_EQ(log.count("Invalid line"), 0u);
}

TEST(option_file, a_missing_file_is_not_found)
{
    QTemporaryDir dir;
    EXPECT_EQ(morvek::core::load_option_file(temp_path(dir) / "missing.lua").error(),
              morvek::utils::error::file_not_found);
}

// Something put at the option file's path that the reader must refuse, and the reason its error
// must match.
struct refused_row {
    const char* name;
    // Puts what stands at the path; false when it cannot be made here.
    std::function<bool(const fs::path&)> place;
    // Compared with data.error() through ==, so the error type must compare with a std::errc.
    std::errc reason;
};

class option_file_refused : public ::testing::TestWithParam<refused_row> {};

// Only a regular file is read, and nothing waits: an open of a FIFO would wait for a writer.
TEST_P(option_file_refused, with_the_reason_at_once)
{
    const auto& row = GetParam();
    QTemporaryDir dir;
    const auto path = temp_path(dir) / "OptionInfo.lua";
    // Set up before the path is made, so that the not_readable row's missing read permission is
    // not overridden by the user's privileges.
    morvek::test::without_file_privileges unprivileged;
    if (!unprivileged.active()) GTEST_SKIP() << "the super-user's file privileges cannot be set aside here";
    ASSERT_TRUE(row.place(path));

    // With a time bound on the load, an open that waits fails the test instead of hanging it.
    morvek::test::finish_within(morvek::test::must_happen_within, "reading the option file", [&] {
        const auto data = morvek::core::load_option_file(path);
        ASSERT_FALSE(data.has_value());
        // The message prints the reason in words when it is the wrong one.
        EXPECT_TRUE(data.error() == row.reason) << data.error().message();
    });
}

INSTANTIATE_TEST_SUITE_P(
    table, option_file_refused,
    ::testing::Values(
        refused_row{"folder", [](const fs::path& p) { return fs::create_directory(p); },
                    std::errc::is_a_directory},
        refused_row{"fifo", [](const fs::path& p) { return morvek::test::make_fifo(p); },
                    std::errc::no_such_device_or_address},
        refused_row{"not_readable",
                    [](const fs::path& p) {
                        write_text(p, "OptionInfoList[\"WIDTH\"] = 1920\r\n");
                        // fs::permissions replaces by default, so owner write is the only bit left
                        // and reading the file fails.
                        fs::permissions(p, fs::perms::owner_write);
                        return true;
                    },
                    std::errc::permission_denied}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(option_file, lines_it_does_not_take_are_warned_about_once_with_their_count)
{
    QTemporaryDir dir;
    const auto path = temp_path(dir) / "OptionInfo.lua";
    std::string content = "OptionInfoList[\"WIDTH\"] = 1920\r\n";
    // 20000 invalid lines, so their count must go into one warning and not into one warning for
    // each line.
    for (int i = 0; i < 20000; ++i) content += "garbage " + std::to_string(i) + "\r\n";
    // One character over the limit, so this line also counts as invalid.
    content += std::string(morvek::core::max_option_line_length + 1, 'x') + "\r\n";
    write_text(path, content);

    morvek::test::log_capture log;
    const auto data = morvek::core::load_option_file(path);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->option_values().at("WIDTH"), option_data::option_value(1920));
    ASSERT_EQ(log.count("Invalid line"), 1u);
    // The warning quotes the first invalid line, "garbage 0"; 20001 is the 20000 garbage lines
    // plus the over-long one.
    EXPECT_TRUE(log.contains("Invalid line in configuration file: garbage 0 (20001 invalid lines in all)"))
        << log.lines().front();
}

TEST(option_file, write_and_read_back_gives_the_same_entries)
{
    option_data data;
    // One value of each kind. 0.125 is exact in binary and prints as 0.125000, so the six-decimal
    // form reads back equal. The text holds both kinds of quote.
    data.option_values() = {{"b", true}, {"i", -42}, {"d", 0.125}, {"s", std::string("x 'y' \"z\"")}};
    data.cmd_values() = {{"/c", false}, {"/n", 7}};

    QTemporaryDir dir;
    // SaveData does not exist yet in the temporary folder.
    const auto path = temp_path(dir) / "SaveData" / "OptionInfo.lua";
    ASSERT_TRUE(morvek::core::save_option_file(data, path).has_value()) << "the folder is made";
    const auto read = morvek::core::load_option_file(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->option_values(), data.option_values());
    EXPECT_EQ(read->cmd_values(), data.cmd_values());
    // The save goes through a file named after the target with .save_tmp added, and that file must
    // be gone after a success.
    EXPECT_FALSE(fs::exists(path.string() + ".save_tmp"));
}

TEST(option_file, texts_with_backslashes_survive_a_write_and_a_read)
{
    option_data data;
    // These hold real backslashes followed by letters, which the reader would otherwise take as
    // escapes and turn into spaces or drop, as the table rows for \n and \a show; "end\\" puts a
    // backslash just before the closing quote.
    data.option_values() = {{"folder", std::string("C:\\new folder\\table")},
                            {"escapes", std::string("\\a\\b\\f\\n\\r\\t\\v\\\\")},
                            {"ends", std::string("end\\")},
                            {"quoted", std::string("\\\"[x]\\'")}};

    QTemporaryDir dir;
    const auto path = temp_path(dir) / "OptionInfo.lua";
    // The second round saves what the first round read, so escaping on write and unescaping on
    // read must undo each other over repeated saves, not only once.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(morvek::core::save_option_file(data, path).has_value());
        const auto read = morvek::core::load_option_file(path);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->option_values(), data.option_values()) << "after save " << round + 1;
        data = *read;
    }
}

TEST(option_file, failed_write_keeps_the_old_place_and_leaves_no_temporary_file)
{
    QTemporaryDir dir;
    const auto root = temp_path(dir);
    option_data data;
    data.option_values().emplace("a", 1);

    // A folder stands where the file should be: the rename over it fails.
    fs::create_directory(root / "OptionInfo.lua");
    EXPECT_EQ(morvek::core::save_option_file(data, root / "OptionInfo.lua").error(),
              morvek::utils::error::win32_object_failed);
    EXPECT_TRUE(fs::is_directory(root / "OptionInfo.lua"));
    // Any leftover whose name starts with the temporary name fails the check, whatever follows it.
    for (const auto& entry : fs::directory_iterator(root)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("OptionInfo.lua.save_tmp")) << entry.path();
    }

    // A file stands where the folder should be.
    write_text(root / "SaveData", "x");
    // The SaveData folder cannot be made where a file of that name stands.
    EXPECT_EQ(morvek::core::save_option_file(data, root / "SaveData" / "OptionInfo.lua").error(),
              morvek::utils::error::win32_object_failed);

    // The temporary file cannot be made (its name, longer than the file's, is too long for the
    // file system): the old file stays as it was.
    const auto kept = root / (std::string(240, 'k') + ".lua");
    write_text(kept, "OptionInfoList[\"old\"] = 1\r\n");
    EXPECT_EQ(morvek::core::save_option_file(data, kept).error(), morvek::utils::error::win32_object_failed);
    // A failure before the rename leaves the file at kept exactly as written above.
    EXPECT_EQ(read_text(kept), "OptionInfoList[\"old\"] = 1\r\n");
}

TEST(option_values, typed_views)
{
    option_data::option_map values{{"t", std::string("true")}, {"f", std::string("false")},
                                   {"one", 1.0},
                                   {"three", 3.0},
                                   {"half", 3.5},
                                   {"big", 4294967297.0},
                                   {"huge", 1e300},
                                   {"lead", std::string("12abc")},
                                   {"blank", std::string(" 12")},
                                   {"minus", std::string("-")},
                                   {"over", std::string("99999999999")},
                                   {"zero", 0},
                                   {"yes", true}};
    using morvek::core::get_option_bool;
    using morvek::core::get_option_int;
    EXPECT_EQ(get_option_bool(values, "t"), true);
    EXPECT_EQ(get_option_bool(values, "f"), false);
    // A double is never taken as a bool, even 1.0, while the int 0 at "zero" reads as false.
    EXPECT_EQ(get_option_bool(values, "one"), std::nullopt);
    EXPECT_EQ(get_option_bool(values, "lead"), std::nullopt);
    EXPECT_EQ(get_option_bool(values, "zero"), false);
    EXPECT_EQ(get_option_bool(values, "missing"), std::nullopt);
    EXPECT_EQ(get_option_int(values, "three"), 3);
    // 3.0 is whole and gives 3; 3.5 gives nothing.
    EXPECT_EQ(get_option_int(values, "half"), std::nullopt);
    // 4294967297.0 is 2^32 + 1, whose low 32 bits are 1.
    EXPECT_EQ(get_option_int(values, "big"), 1) << "kept to the low 32 bits";
    EXPECT_EQ(get_option_int(values, "huge"), std::nullopt);
    // From a text only leading digits count. "12abc" gives 12, while a leading blank (" 12"), a
    // lone sign ("-") or a number past the int range ("99999999999") gives nothing.
    EXPECT_EQ(get_option_int(values, "lead"), 12);
    EXPECT_EQ(get_option_int(values, "blank"), std::nullopt);
    EXPECT_EQ(get_option_int(values, "minus"), std::nullopt);
    EXPECT_EQ(get_option_int(values, "over"), std::nullopt);
    // The bool true reads as the int 1.
    EXPECT_EQ(get_option_int(values, "yes"), 1);
    EXPECT_EQ(morvek::core::get_option_string(values, "lead"), "12abc");
    // Only texts are returned, so the double 3.0 gives nothing.
    EXPECT_EQ(morvek::core::get_option_string(values, "three"), std::nullopt);

    option_data::cmd_map commands{{"b", false}, {"n", -3}};
    EXPECT_EQ(morvek::core::get_cmd_bool(commands, "b"), false);
    // Any nonzero command value reads as true, -3 included.
    EXPECT_EQ(morvek::core::get_cmd_bool(commands, "n"), true);
    EXPECT_EQ(morvek::core::get_cmd_bool(commands, "missing"), std::nullopt);

    // The new value keeps its own type, so the text "true" is replaced by the int 5.
    morvek::core::set_option_value(values, "t", 5);
    EXPECT_EQ(values.at("t"), option_data::option_value(5)) << "a string replaced by an int";
}

} // namespace
