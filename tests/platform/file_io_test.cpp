/*
 * Checks that open_as_regular_file refuses a QFile it cannot hand a descriptor to, and that it
 * does not leak that descriptor. Checks that read_bounded reads a regular file up to a byte bound,
 * and refuses larger files, folders, missing names and a writerless FIFO without waiting. It also
 * checks that read_bounded sizes its buffer by the file rather than by the bound. Each row carries
 * a lambda that sets the scene in a fresh temporary directory, and PrintTo makes gtest show only
 * the row's name.
 */
#include "platform/src/file_io.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Counts the entries of /proc/self/fd. The listing holds one descriptor of its own while it runs,
// but it does so in both counts being compared, so their difference still shows a leak.
std::size_t open_descriptors()
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A file that the opened descriptor cannot be handed to.
struct refusal_row {
    const char* name;
    std::function<void(QFile& file, const fs::path& path)> prepare;
    QIODevice::OpenMode mode;
};

// Lets gtest print a row by its name instead of dumping the raw bytes of a struct that holds a
// std::function.
void PrintTo(const refusal_row& row, std::ostream* out)
{
    *out << row.name;
}

class file_that_refuses : public ::testing::TestWithParam<refusal_row> {};

TEST_P(file_that_refuses, closes_the_descriptor_and_says_why)
{
    const auto& row = GetParam();
    QTemporaryDir dir;
    const fs::path path(dir.filePath("a.bin").toStdString());
    std::ofstream(path) << "data";
    QFile file;
    row.prepare(file, path);
    const auto before = open_descriptors();
    // A non-empty message means the file was refused. The count taken before must match the one
    // after, so any descriptor the call opened was closed on the way out.
    EXPECT_NE(morvek::platform::open_as_regular_file(file, path, row.mode), "");
    EXPECT_EQ(open_descriptors(), before);
}

INSTANTIATE_TEST_SUITE_P(
    rows, file_that_refuses,
    ::testing::Values(refusal_row{"open_already",
                                  [](QFile& file, const fs::path& path) {
                                      file.setFileName(QString::fromStdString(path.string()));
                                      // An ASSERT inside the lambda returns only from the lambda,
                                      // so the test body still runs if this open fails.
                                      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                                  },
                                  QIODevice::ReadOnly},
                      refusal_row{"no_access_mode", [](QFile&, const fs::path&) {}, QIODevice::NotOpen}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

namespace fs = std::filesystem;

// What stands at the name the bounded read is asked for, with a bound of 8 bytes.
struct bounded_row {
    const char* name;
    std::function<void(const fs::path& path)> place;
    std::optional<std::errc> refusal;
    std::string content;
};

void PrintTo(const bounded_row& row, std::ostream* out)
{
    *out << row.name;
}

class bounded_read : public ::testing::TestWithParam<bounded_row> {};

// A FIFO with no writer could block an ordinary open or read. That row expects
// no_such_device_or_address, and the test returning at all shows the call did not wait.
TEST_P(bounded_read, reads_a_regular_file_within_the_bound_and_refuses_the_rest_at_once)
{
    const auto& row = GetParam();
    QTemporaryDir dir;
    const fs::path path(dir.filePath("settings").toStdString());
    row.place(path);
    // With a bound of 8, a file of exactly 8 bytes is read whole, and one of 9 bytes is refused
    // with file_too_large.
    const auto read = morvek::platform::read_bounded(path, 8);
    if (row.refusal) {
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error() == *row.refusal) << read.error().message();
    } else {
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(read->toStdString(), row.content);
    }
}

INSTANTIATE_TEST_SUITE_P(
    rows, bounded_read,
    ::testing::Values(
        bounded_row{"at_the_bound", [](const fs::path& path) { std::ofstream(path) << "12345678"; }, std::nullopt,
                    "12345678"},
        bounded_row{"empty", [](const fs::path& path) { std::ofstream{path}; }, std::nullopt, ""},
        bounded_row{"one_byte_over", [](const fs::path& path) { std::ofstream(path) << "123456789"; },
                    std::errc::file_too_large, ""},
        // Its size alone refuses it: nothing of its gigabyte is read.
        bounded_row{"sparse_gigabyte",
                    [](const fs::path& path) {
                        // resize_file extends with a hole, so the file claims 2^30 bytes while
                        // storing no data and the row stays quick.
                        std::ofstream{path};
                        fs::resize_file(path, std::uintmax_t{1} << 30);
                    },
                    std::errc::file_too_large, ""},
        bounded_row{"missing", [](const fs::path&) {}, std::errc::no_such_file_or_directory, ""},
        bounded_row{"folder", [](const fs::path& path) { fs::create_directory(path); }, std::errc::is_a_directory,
                    ""},
        bounded_row{"fifo_nobody_writes", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                    std::errc::no_such_device_or_address, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

namespace fs = std::filesystem;

TEST(bounded_read_buffer, holds_the_file_not_the_bound)
{
    QTemporaryDir dir;
    const fs::path path(dir.filePath("settings").toStdString());
    std::ofstream(path) << "1234";
    // A 4-byte file against a bound of 8 MiB: a buffer reserved up to the bound would show a
    // capacity in the millions.
    const auto read = morvek::platform::read_bounded(path, 8 * 1024 * 1024);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->toStdString(), "1234");
    // The file's size and the byte that tells a file that grew, as Qt rounds a small allocation
    // up; the bound of 8 MiB sizes nothing.
    EXPECT_LE(read->capacity(), 64);
}

} // namespace
