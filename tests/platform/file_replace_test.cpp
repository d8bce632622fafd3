#include "platform/src/file_replace.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

std::string read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(file_replace, replaces_an_existing_file_and_removes_the_source)
{
    QTemporaryDir dir;
    const fs::path from = dir.filePath("new").toStdString();
    const fs::path to = dir.filePath("target").toStdString();
    write(from, "new content");
    write(to, "old");
    EXPECT_FALSE(morvek::platform::replace_file(from, to));
    EXPECT_EQ(read(to), "new content");
    EXPECT_FALSE(fs::exists(from));
}

TEST(file_replace, moves_across_file_systems)
{
    // /dev/shm is a file system of its own on Linux; without it the case cannot be shown.
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/quilmar-test-XXXXXX"));
    QTemporaryDir here;
    ASSERT_TRUE(elsewhere.isValid() && here.isValid());
    const fs::path from = elsewhere.filePath("new").toStdString();
    const fs::path to = here.filePath("target").toStdString();
    write(from, "across");
    write(to, "old");
    fs::permissions(from, fs::perms::owner_all);
    EXPECT_FALSE(morvek::platform::replace_file(from, to));
    EXPECT_EQ(read(to), "across");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_FALSE(fs::exists(to.string() + ".replacing"));
    EXPECT_EQ(fs::status(to).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

TEST(file_replace, a_missing_source_is_an_error_and_leaves_the_target)
{
    QTemporaryDir dir;
    const fs::path to = dir.filePath("target").toStdString();
    write(to, "old");
    EXPECT_TRUE(morvek::platform::replace_file(dir.filePath("none").toStdString(), to));
    EXPECT_EQ(read(to), "old");
}

TEST(file_replace, sync_file_needs_an_existing_file)
{
    QTemporaryDir dir;
    const fs::path file = dir.filePath("f").toStdString();
    write(file, "x");
    EXPECT_FALSE(morvek::platform::sync_file(file));
    EXPECT_TRUE(morvek::platform::sync_file(dir.filePath("missing").toStdString()));
}
