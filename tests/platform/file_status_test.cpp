/*
 * Checks look_at, which reports a file's kind, size, modification time in milliseconds, name count
 * and change time in nanoseconds, either by path or through an open descriptor. A parameterised
 * suite builds a regular file, a folder, two symbolic links and a FIFO in a fresh temporary folder
 * for each row. It then checks the kind reported with and without following links, or the error
 * when the look fails. Other tests compare the fields with what Qt and stat read, check that an
 * open's version equals a look's, and check that a look through a descriptor keeps describing the
 * opened file after its name is taken.
 */
#include "platform/src/file_status.h"

#include "platform/src/descriptor.h"
#include "platform/src/regular_file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

using morvek::platform::look_at;

// One case of the kind test. Type none marks a row whose look must fail, and error is checked only
// for those rows; its default lets every failing row but one leave it out.
struct look_row {
    std::string name;
    std::string path; // relative to the folder
    bool follow_link;
    fs::file_type type; // none when the look fails
    std::errc error = std::errc::no_such_file_or_directory; // why it fails
};

// Lets gtest name a row by its name alone in messages, instead of dumping its bytes.
void PrintTo(const look_row& row, std::ostream* out)
{
    *out << row.name;
}

// Each row gets its own QTemporaryDir, which removes the folder with the fixture, so the fixed
// names below never meet a leftover from another row.
class file_status_look : public ::testing::TestWithParam<look_row> {
protected:
    void SetUp() override
    {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before links to it are made.
        std::ofstream(root() / "file.bin", std::ios::binary) << "twelve bytes";
        fs::create_directory(root() / "folder");
        fs::create_symlink(root() / "file.bin", root() / "link");
        // Points at a name never created, so following it fails while the link itself exists.
        fs::create_symlink(root() / "nowhere", root() / "dangling");
        // mkfifo returns 0 on success; a fatal failure in SetUp makes gtest skip the test body.
        ASSERT_EQ(::mkfifo((root() / "fifo").c_str(), 0644), 0);
    }
    fs::path root() const { return fs::path(dir_.path().toStdString()); }

private:
    QTemporaryDir dir_;
};

TEST_P(file_status_look, tells_the_kind)
{
    const auto& row = GetParam();
    // With follow_link false the link itself is reported; with true, what it leads to.
    const auto seen = look_at((root() / row.path).c_str(), row.follow_link);
    // Failing rows check only the error code, since there is no status to compare.
    if (row.type == fs::file_type::none) {
        ASSERT_FALSE(seen);
        EXPECT_EQ(seen.error(), row.error);
        return;
    }
    // Prints the error's message when a look expected to succeed fails.
    ASSERT_TRUE(seen) << seen.error().message();
    EXPECT_EQ(seen->type, row.type);
}

// below_a_file walks through file.bin as if it were a folder, so it fails with not_a_directory
// rather than a missing name. dangling_link_followed keeps the default error because the target
// does not exist. The last argument names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    rows, file_status_look,
    ::testing::Values(look_row{"regular_file", "file.bin", false, fs::file_type::regular},
                      look_row{"folder", "folder", false, fs::file_type::directory},
                      look_row{"link_itself", "link", false, fs::file_type::symlink},
                      look_row{"link_followed", "link", true, fs::file_type::regular},
                      look_row{"dangling_link_itself", "dangling", false, fs::file_type::symlink},
                      look_row{"dangling_link_followed", "dangling", true, fs::file_type::none},
                      look_row{"fifo", "fifo", false, fs::file_type::fifo},
                      look_row{"missing", "missing", false, fs::file_type::none},
                      look_row{"below_a_file", "file.bin/x", false, fs::file_type::none, std::errc::not_a_directory}),
    [](const auto& info) { return info.param.name; });

// The size and the time stamp are the ones Qt reads, to the millisecond.
TEST(file_status, size_and_time_stamp_agree_with_qt)
{
    QTemporaryDir dir;
    const auto file = fs::path(dir.path().toStdString()) / "a.bin";
    std::ofstream(file, std::ios::binary) << std::string(5000, 'x');
    // Each stamp has a nonzero millisecond part (123, 999, 1), so a look that kept only whole
    // seconds would fail every round.
    for (const auto ms : {1700000000123LL, 1000000000999LL, 1LL}) {
        QFile qfile(QString::fromStdString(file.string()));
        ASSERT_TRUE(qfile.open(QIODevice::ReadWrite));
        // setFileTime needs the QFile to be open, hence the ReadWrite open above.
        ASSERT_TRUE(qfile.setFileTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), QFileDevice::FileModificationTime));
        qfile.close();
        const auto seen = look_at(file.c_str(), false);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->size, 5000);
        // Checks against Qt's own reading and then against the stamp that was set; the streamed
        // value names the failing round.
        EXPECT_EQ(seen->mtime_ms, QFileInfo(qfile).fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch())
            << ms;
        EXPECT_EQ(seen->mtime_ms, ms);
    }
}

// A look tells how many names a file has and when it last changed, to the nanosecond, as stat
// does, and an open's look tells the same.
TEST(file_status, names_and_change_time_agree_with_stat)
{
    QTemporaryDir dir;
    const auto file = fs::path(dir.path().toStdString()) / "a.bin";
    std::ofstream(file, std::ios::binary) << "abc";
    // A second hard link makes the count 2, so links is checked against something other than 1.
    fs::create_hard_link(file, fs::path(dir.path().toStdString()) / "b.bin");
    struct stat info {};
    // stat is taken after the link is made, since adding a name changes the change time.
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    const auto seen = look_at(file.c_str(), false);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->links, 2u);
    // Seconds and nanoseconds combine as 5 s and 7 ns give 5000000007.
    EXPECT_EQ(seen->ctime_ns, info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec);
    // The second field, 3, equals the three bytes written.
    EXPECT_EQ(seen->version(), (morvek::platform::file_version{seen->identity, 3, seen->mtime_ms, seen->ctime_ns}));

    const auto opened = morvek::platform::open_regular_file(file, true, false);
    ASSERT_TRUE(opened);
    // Owns the descriptor so it is closed when the test ends, even after a failed expectation.
    const morvek::platform::owned_descriptor handle(opened->handle);
    EXPECT_EQ(opened->links, 2u);
    EXPECT_EQ(opened->version(), seen->version());
}

// A look at an open file sees that file, as the open's own look found it and as writes through
// the descriptor leave it, whatever has taken its name meanwhile.
TEST(file_status, a_look_at_a_descriptor_sees_its_own_file)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const auto file = folder / "a.bin";
    const auto other = folder / "b.bin";
    // An ASSERT inside this void lambda leaves only the lambda, not the test.
    const auto set_time = [](const fs::path& path, std::int64_t ms) {
        QFile qfile(QString::fromStdString(path.string()));
        ASSERT_TRUE(qfile.open(QIODevice::ReadWrite));
        ASSERT_TRUE(qfile.setFileTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), QFileDevice::FileModificationTime));
    };
    std::ofstream(file, std::ios::binary) << std::string(5000, 'x');
    std::ofstream(other, std::ios::binary) << "other";
    set_time(file, 1700000000123LL);
    // Distinct sizes and stamps let every later check tell which of the two files a look saw.
    set_time(other, 1000000000999LL);

    const auto opened = morvek::platform::open_regular_file(file, true, false);
    ASSERT_TRUE(opened) << opened.error().message();
    const morvek::platform::owned_descriptor handle(opened->handle);
    EXPECT_EQ(opened->mtime_ms, std::optional<std::int64_t>(1700000000123LL));
    // The other file takes the name; the descriptor still refers to the first file, which now has
    // no name.
    fs::rename(other, file);

    const auto before = look_at(handle.get());
    ASSERT_TRUE(before) << before.error().message();
    EXPECT_EQ(before->type, fs::file_type::regular);
    EXPECT_EQ(before->size, 5000);
    EXPECT_EQ(before->mtime_ms, 1700000000123LL);

    // Writing one byte at offset 5000 appends it, so the size grows from 5000 to 5001.
    ASSERT_FALSE(morvek::platform::write_at(handle.get(), 5000, "y", 1));
    const auto after = look_at(handle.get());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size, 5001);
    EXPECT_GT(after->mtime_ms, 1700000000123LL) << "the write did not move the time stamp";

    // The name now leads to the renamed file: five bytes from "other" and its own stamp.
    const auto at_the_name = look_at(file.c_str(), false);
    ASSERT_TRUE(at_the_name);
    EXPECT_EQ(at_the_name->size, 5);
    EXPECT_EQ(at_the_name->mtime_ms, 1000000000999LL);
}

} // namespace
