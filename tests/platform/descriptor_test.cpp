#include "platform/src/descriptor.h"
#include "platform/src/regular_file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string content_of(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes land at their offsets whatever order they come in, past the end too, and a resize cuts
// or extends with zeros: what the patcher's flush relies on to put blocks in place.
TEST(descriptor, writes_at_offsets_and_resizes)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "blocks.bin";
    std::ofstream(file, std::ios::binary) << "0123456789";
    const auto opened = morvek::platform::open_regular_file(file, true, false);
    ASSERT_TRUE(opened) << opened.error().message();
    const int handle = opened->handle;

    EXPECT_FALSE(morvek::platform::resize_descriptor(handle, 4));
    EXPECT_EQ(content_of(file), "0123");
    EXPECT_FALSE(morvek::platform::write_at(handle, 6, "gh", 2));
    EXPECT_FALSE(morvek::platform::write_at(handle, 1, "b", 1));
    EXPECT_EQ(content_of(file), std::string("0b23\0\0gh", 8));
    EXPECT_FALSE(morvek::platform::resize_descriptor(handle, 10));
    EXPECT_EQ(content_of(file), std::string("0b23\0\0gh\0\0", 10));
    morvek::platform::close_descriptor(handle);
}

TEST(descriptor, says_why_a_write_or_resize_fails)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "read-only.bin";
    std::ofstream(file, std::ios::binary) << "content";
    const auto opened = morvek::platform::open_regular_file(file, false, false);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(morvek::platform::write_at(opened->handle, 0, "x", 1), std::errc::bad_file_descriptor);
    EXPECT_EQ(morvek::platform::resize_descriptor(opened->handle, 0), std::errc::invalid_argument);
    morvek::platform::close_descriptor(opened->handle);
    EXPECT_EQ(content_of(file), "content");
}

} // namespace
