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

// A file holding the content, opened as the patcher opens the files it writes.
class descriptor : public ::testing::Test {
protected:
    int open_with(const std::string& content, bool writable)
    {
        std::ofstream(file_, std::ios::binary) << content;
        const auto opened = morvek::platform::open_regular_file(file_, writable, false);
        EXPECT_TRUE(opened) << opened.error().message();
        handle_ = opened ? opened->handle : -1;
        return handle_;
    }
    void TearDown() override { morvek::platform::close_descriptor(handle_); }
    std::string content() const { return content_of(file_); }

private:
    QTemporaryDir dir_;
    fs::path file_ = fs::path(dir_.path().toStdString()) / "blocks.bin";
    int handle_ = -1;
};

// Writes land at their offsets whatever order they come in, past the end too, and a resize cuts
// or extends with zeros: what the patcher's flush relies on to put blocks in place.
TEST_F(descriptor, writes_at_offsets_and_resizes)
{
    const int handle = open_with("0123456789", true);
    ASSERT_GE(handle, 0);
    EXPECT_FALSE(morvek::platform::resize_descriptor(handle, 4));
    EXPECT_EQ(content(), "0123");
    EXPECT_FALSE(morvek::platform::write_at(handle, 6, "gh", 2));
    EXPECT_FALSE(morvek::platform::write_at(handle, 1, "b", 1));
    EXPECT_EQ(content(), std::string("0b23\0\0gh", 8));
    EXPECT_FALSE(morvek::platform::resize_descriptor(handle, 10));
    EXPECT_EQ(content(), std::string("0b23\0\0gh\0\0", 10));
}

TEST_F(descriptor, says_why_a_write_or_resize_fails)
{
    const int handle = open_with("content", false);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(morvek::platform::write_at(handle, 0, "x", 1), std::errc::bad_file_descriptor);
    EXPECT_EQ(morvek::platform::resize_descriptor(handle, 0), std::errc::invalid_argument);
    EXPECT_EQ(content(), "content");
}

} // namespace
