/*
 * Tests the logger singleton. configure takes a bit mask of sinks, and each line goes to the
 * console in colour, to the debugger hook and to file sinks, all with UTC time stamps. The fixture
 * sets a non-UTC zone for each test. Afterwards it configures no sinks and clears the debugger
 * hook, so no test leaves sinks behind for the next one. The tests cover the stamp texts, level
 * letters and colours, open failures and their warnings, purging of old files, close-on-exec
 * descriptors, and lines that stay whole when two threads write at once.
 */
#include "utils/src/format.h"
#include "utils/src/log/log.h"
#include "utils/src/log/logger.h"
#include "utils/src/log/utc_time.h"
#include "platform/src/debugger.h"

#include <QDateTime>
#include <QTimeZone>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>

namespace {

namespace fs = std::filesystem;
using morvek::utils::file_sink;
using morvek::utils::log_sink_type;
using morvek::utils::logger;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Captures standard output for the console sink.
class cout_capture {
public:
    // buffer_ is declared before old_, so it is already constructed when old_'s initializer hands
    // its buffer to cout; the destructor puts the old buffer back.
    cout_capture() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~cout_capture() { std::cout.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

class logger_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lines must be UTC whatever the machine's zone says.
        setenv("TZ", "America/Sao_Paulo", 1);
        // tzset makes the C library read the new TZ now, so the zone is in force before the first
        // line is written.
        tzset();
    }
    void TearDown() override
    {
        // Mask 0 removes every sink, and configure_keeps_at_most_one_file_sink shows this leaves
        // the list empty.
        logger::instance().configure(0);
        morvek::platform::set_debugger_hook({});
        unsetenv("TZ");
        tzset();
    }

    file_sink& session_sink(const fs::path& directory)
    {
        // The session file sink is looked up after configure with mask 38. Directory and name are
        // set here, before any open, because the file's path is built from them.
        logger::instance().configure(38);
        auto* sink = static_cast<file_sink*>(logger::instance().find_sink(log_sink_type::session_file));
        sink->set_directory(directory);
        sink->set_name("quilmar-launcher_");
        return *sink;
    }

    QTemporaryDir dir_;
};

TEST_F(logger_test, file_line_and_name_are_utc_with_milliseconds)
{
    cout_capture console;
    auto& sink = session_sink(dir_.path().toStdString());
    ASSERT_TRUE(sink.open());
    const auto before = QDateTime::currentDateTimeUtc();
    MORVEK_LOG_WARNING("disk {} is {}", "C", "full");
    const auto after = QDateTime::currentDateTimeUtc();

    EXPECT_TRUE(std::regex_match(sink.file_name(),
                                 std::regex(R"(quilmar-launcher_\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d\.\d{3}\.log)")));
    const auto text = read_all(sink.full_path());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        text, match,
        std::regex(R"(\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\+0000\] logger_test\.cpp\(\d+\) W: disk C is full\n)")))
        << text;
    const auto stamp = QDateTime::fromString(QString::fromStdString(match[1]), "yyyy-MM-dd HH:mm:ss.zzz");
    // Between the clock's readings around the line, however long the machine took to write it.
    const QDateTime stamped(stamp.date(), stamp.time(), Qt::UTC);
    EXPECT_TRUE(before <= stamped && stamped <= after)
        << "time stamp is not UTC: " << match[1] << " outside " << before.toString(Qt::ISODateWithMs).toStdString()
        << " .. " << after.toString(Qt::ISODateWithMs).toStdString();

    const auto coloured = console.text();
    // A warning line starts with the ANSI yellow code and ends with the reset code after its
    // newline.
    EXPECT_TRUE(coloured.starts_with("\x1b[33m[")) << coloured;
    EXPECT_TRUE(coloured.ends_with("W: disk C is full\n\x1b[0m")) << coloured;
}

TEST(utc_time, texts_from_ticks)
{
    // 2024-05-06 09:05:03.007 UTC
    const std::int64_t ticks = (1714986303LL * 1000 + 7) * 10'000 + 9'999;
    // Ticks count tenths of a microsecond since the Unix epoch, 10,000 per millisecond. The extra
    // 9,999 ticks are less than a millisecond, so the text shows .007, cut and not rounded to
    // .008.
    EXPECT_EQ(morvek::utils::utc_stamp_text(ticks), "2024-05-06 09:05:03.007+0000");
    EXPECT_EQ(morvek::utils::utc_file_stamp_text(ticks), "2024-05-06_09.05.03.007");
    EXPECT_EQ(morvek::utils::utc_file_stamp_text(1714986303LL * 10'000'000), "2024-05-06_09.05.03.000");
    morvek::utils::session_file_sink sink(ticks);
    sink.set_name("first_");
    // The name set last replaces the first, and the stamp in the file name comes from the ticks
    // given at construction.
    sink.set_name("quilmar-launcher_");
    EXPECT_EQ(sink.file_name(), "quilmar-launcher_2024-05-06_09.05.03.007.log");
}

struct level_row {
    const char* name;
    std::uint32_t level;
    const char* console_line; // empty: nothing written
};

class logger_levels : public logger_test, public ::testing::WithParamInterface<level_row> {};

TEST_P(logger_levels, console_letter_and_colour)
{
    cout_capture console;
    logger::instance().configure(2);
    logger::instance().log("dir/B.cpp", 115, GetParam().level, "M");
    const std::string expected = GetParam().console_line;
    if (expected.empty()) {
        EXPECT_EQ(console.text(), "");
    } else {
        EXPECT_TRUE(std::regex_match(console.text(), std::regex(expected))) << console.text();
    }
}

// Only the file's base name B.cpp appears in each line. Level 3 gets no letter and no colour
// prefix but still ends with the reset code, and level 64 writes nothing at all.
INSTANTIATE_TEST_SUITE_P(
    table, logger_levels,
    ::testing::Values(
        level_row{"trace", 1, "\x1b\\[1;37m\\[.*\\] B\\.cpp\\(115\\) T: M\n\x1b\\[0m"},
        level_row{"info", 4, "\x1b\\[32m\\[.*\\] B\\.cpp\\(115\\) I: M\n\x1b\\[0m"},
        level_row{"error", 16, "\x1b\\[31m\\[.*\\] B\\.cpp\\(115\\) E: M\n\x1b\\[0m"},
        level_row{"fatal", 32, "\x1b\\[41;37m\\[.*\\] B\\.cpp\\(115\\) F: M\n\x1b\\[0m"},
        level_row{"no_known_level", 3, "\\[.*\\] B\\.cpp\\(115\\) : M\n\x1b\\[0m"},
        level_row{"outside_every_mask", 64, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(logger_test, configure_keeps_at_most_one_file_sink)
{
    // Each mask asks for two file sinks but only one is kept; the expected types show which one
    // each pair of bits keeps.
    logger::instance().configure(8 | 32);
    ASSERT_EQ(logger::instance().sinks().size(), 1u);
    EXPECT_EQ(logger::instance().sinks()[0]->type(), log_sink_type::daily_tagged_file);
    logger::instance().configure(32 | 64);
    ASSERT_EQ(logger::instance().sinks().size(), 1u);
    EXPECT_EQ(logger::instance().sinks()[0]->type(), log_sink_type::session_file);
    logger::instance().configure(0);
    EXPECT_TRUE(logger::instance().sinks().empty());
    // Logging with no sinks must do nothing and must not fail.
    MORVEK_LOG_ERROR("goes nowhere");
}

TEST_F(logger_test, named_sink_uses_labels)
{
    logger::instance().configure(64);
    // With mask 64 the only sink is a file sink whose name is used as given, with no stamp added,
    // and its lines label level 16 as [Error].
    auto* sink = static_cast<file_sink*>(logger::instance().sinks()[0].get());
    sink->set_directory(dir_.path().toStdString());
    sink->set_name("first.txt");
    // The second name replaces the first, so the test reads only named.txt.
    sink->set_name("named.txt");
    ASSERT_TRUE(sink->open());
    logger::instance().log("B", 1, 16, "M");
    EXPECT_TRUE(std::regex_match(read_all(fs::path(dir_.path().toStdString()) / "named.txt"),
                                 std::regex(R"(\[.*\+0000\] \[Error\]   - M\n)")));
}

TEST_F(logger_test, folder_that_cannot_be_created_leaves_console_and_debugger)
{
    const fs::path blocker = fs::path(dir_.path().toStdString()) / "gamedata";
    // A regular file named gamedata makes it impossible to create the gamedata/Logs folder.
    std::ofstream(blocker) << "a file where the folder should be";
    std::string debugger;
    morvek::platform::set_debugger_hook([&](std::string_view text) { debugger += text; });

    cout_capture console;
    auto& sink = session_sink(blocker / "Logs");
    EXPECT_FALSE(sink.open());
    MORVEK_LOG_INFO("still here");

    const auto text = console.text();
    // find and rfind give the same position only when the text occurs at most once; the check
    // below makes sure it occurs at all.
    EXPECT_EQ(text.find("Failed to create directory "), text.rfind("Failed to create directory "))
        << "the warning must be logged once";
    EXPECT_NE(text.find("W: Failed to create directory " + (blocker / "Logs").string() + " error: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("I: still here"), std::string::npos);
    // The debugger hook still gets the line, so a file sink that failed to open does not stop the
    // other outputs.
    EXPECT_NE(debugger.find("I: still here\n"), std::string::npos);
}

// What stands where the log file should be decides the error: the warning must name that error,
// whoever runs the test (root opens any file that a right would keep from others).
struct unopenable_row {
    const char* name;
    int error;
    void (*place)(const fs::path& file);
};

// Prints only the row's name in gtest messages, in place of the raw bytes of the struct with its
// function pointer.
void PrintTo(const unopenable_row& row, std::ostream* out)
{
    *out << row.name;
}

class logger_unopenable : public logger_test, public ::testing::WithParamInterface<unopenable_row> {};

TEST_P(logger_unopenable, the_warning_names_the_open_s_own_error)
{
    const auto& row = GetParam();
    auto& sink = session_sink(dir_.path().toStdString());
    // The obstacle is placed at the exact path the sink will open, which the sink already knows
    // from its directory and name.
    row.place(sink.full_path());

    cout_capture console;
    EXPECT_FALSE(sink.open());

    // The warning must carry the errno value and strerror's text for it, for example EISDIR when a
    // folder stands in place of the file.
    const auto expected =
        morvek::utils::format("W: Exception opening or closing file {}\nError: failed to open the file\n"
                              "Error core: {}\nCategory: system\n Message {} \n",
                              sink.full_path().string(), row.error, std::strerror(row.error));
    EXPECT_NE(console.text().find(expected), std::string::npos)
        << "the console should hold\n" << expected << "and holds\n" << console.text();
}

INSTANTIATE_TEST_SUITE_P(
    table, logger_unopenable,
    ::testing::Values(
        unopenable_row{"a_folder_in_its_place", EISDIR, [](const fs::path& file) { fs::create_directory(file); }},
        unopenable_row{"a_link_to_itself", ELOOP, [](const fs::path& file) { fs::create_symlink(file, file); }},
        unopenable_row{"a_link_into_a_missing_folder", ENOENT,
                       [](const fs::path& file) {
                           // The link's target lies in a folder that does not exist, so opening
                           // through the link fails with ENOENT whatever rights the user has.
                           fs::create_symlink(file.parent_path() / "absent" / "x.log", file);
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

struct purge_row {
    const char* name;
    const char* file;
    int age_seconds;
    bool is_folder;
    bool deleted;
};

class logger_purge : public logger_test, public ::testing::WithParamInterface<purge_row> {};

TEST_P(logger_purge, deletes_only_own_old_files)
{
    const auto& row = GetParam();
    const fs::path folder = dir_.path().toStdString();
    const auto path = folder / row.file;
    if (row.is_folder) {
        fs::create_directory(path);
    } else {
        std::ofstream(path) << "old";
    }
    // Sets the entry's modification time back by the row's age, and the purge compares that time
    // with its limit.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(row.age_seconds));

    auto& sink = session_sink(folder);
    // The limit is fifteen days in seconds, 15 × 86,400. The rows show that only entries with the
    // sink's prefix, a lower-case .log or .txt extension and a greater age are removed, and
    // folders always stay.
    sink.remove_old_logs(1'296'000);
    EXPECT_EQ(!fs::exists(path), row.deleted);
}

constexpr int fifteen_days = 1'296'000;

INSTANTIATE_TEST_SUITE_P(
    table, logger_purge,
    ::testing::Values(
        purge_row{"old_log", "quilmar-launcher_2024-01-01_00.00.00.000.log", fifteen_days + 60, false, true},
        purge_row{"old_txt", "quilmar-launcher_x.txt", fifteen_days + 60, false, true},
        purge_row{"just_inside", "quilmar-launcher_y.log", fifteen_days - 60, false, false},
        purge_row{"upper_case_extension", "quilmar-launcher_z.LOG", fifteen_days + 60, false, false},
        purge_row{"other_prefix", "other_2024.log", fifteen_days + 60, false, false},
        purge_row{"other_extension", "quilmar-launcher_z.dat", fifteen_days + 60, false, false},
        purge_row{"folder", "quilmar-launcher_dir.log", fifteen_days + 60, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(logger_test, purge_of_a_missing_folder_does_nothing)
{
    auto& sink = session_sink(fs::path(dir_.path().toStdString()) / "absent");
    // Age 0 would match every own file, yet purging a folder that does not exist must not create
    // it.
    sink.remove_old_logs(0);
    EXPECT_FALSE(fs::exists(fs::path(dir_.path().toStdString()) / "absent"));
}

// A program the launcher starts must not hold its log file open for writing.
TEST_F(logger_test, the_log_file_is_never_handed_to_a_started_program)
{
    auto& sink = session_sink(dir_.path().toStdString());
    ASSERT_TRUE(sink.open());
    MORVEK_LOG_INFO("written");
    int found = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // Each entry links to what its descriptor holds. An entry that cannot be read gives an
        // empty path with ec set, which never matches the log path.
        if (fs::read_symlink(entry.path(), ec) != sink.full_path()) continue;
        ++found;
        const int flags = ::fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
        // FD_CLOEXEC makes exec close the descriptor, so a program the launcher starts does not
        // inherit the log file.
        EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0) << "descriptor " << entry.path().filename();
    }
    EXPECT_EQ(found, 1) << "the log file is open once";
}

TEST_F(logger_test, lines_from_two_threads_stay_whole)
{
    cout_capture console;
    auto& sink = session_sink(dir_.path().toStdString());
    ASSERT_TRUE(sink.open());
    constexpr int lines_per_thread = 2000;
    // Long lines give two writers more chance to interleave inside a single line.
    const std::string payload(200, 'x');
    auto writer = [&](char tag) {
        for (int i = 0; i < lines_per_thread; ++i) MORVEK_LOG_INFO("{}{}{}", tag, payload, tag);
    };
    std::thread first(writer, 'a');
    std::thread second(writer, 'b');
    first.join();
    second.join();

    std::istringstream lines(read_all(sink.full_path()));
    // The backreference needs the same tag at both ends, so a line that mixes the two threads'
    // output does not match.
    const std::regex whole(R"(\[.*\+0000\] logger_test\.cpp\(\d+\) I: ([ab])x{200}\1)");
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        ASSERT_TRUE(std::regex_match(line, whole)) << "torn line " << count << ": " << line;
    }
    // Every line from both threads must be in the file, none lost and none merged with another.
    EXPECT_EQ(count, 2 * lines_per_thread);
}

} // namespace
