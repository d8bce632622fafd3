#include "platform/src/descriptor.h"
#include "platform/src/regular_file.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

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

// Pieces written in one go follow each other from the offset on, however many there are and
// whatever their sizes, an empty one among them.
TEST_F(descriptor, writes_pieces_one_after_another)
{
    const int handle = open_with("0123456789", true);
    ASSERT_GE(handle, 0);
    const std::vector<std::uint8_t> ab{'a', 'b'}, none, cde{'c', 'd', 'e'};
    const std::vector<std::span<const std::uint8_t>> few{ab, none, cde};
    EXPECT_FALSE(morvek::platform::write_at(handle, 2, few));
    EXPECT_EQ(content(), "01abcde789");

    std::string expected = "01abcde789";
    std::vector<std::vector<std::uint8_t>> bytes;
    for (int i = 0; i < 300; ++i) {
        bytes.emplace_back(static_cast<std::size_t>(i % 3 + 1), static_cast<std::uint8_t>('A' + i % 26));
    }
    std::vector<std::span<const std::uint8_t>> many;
    for (const auto& piece : bytes) {
        many.emplace_back(piece);
        expected.append(piece.begin(), piece.end());
    }
    EXPECT_FALSE(morvek::platform::write_at(handle, 10, many));
    EXPECT_EQ(content(), expected);
}

TEST_F(descriptor, says_why_a_write_or_resize_fails)
{
    const int handle = open_with("content", false);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(morvek::platform::write_at(handle, 0, "x", 1), std::errc::bad_file_descriptor);
    EXPECT_EQ(morvek::platform::resize_descriptor(handle, 0), std::errc::invalid_argument);
    EXPECT_EQ(content(), "content");
}

// A block is read where it lies, a short one at the end of the file, nothing past it; a read
// leaves the descriptor's position where a write at an offset expects nothing of it.
TEST_F(descriptor, reads_at_offsets_up_to_the_end)
{
    const int handle = open_with("0123456789", false);
    ASSERT_GE(handle, 0);
    char buffer[8] = {};
    const auto middle = morvek::platform::read_at(handle, 3, buffer, 4);
    ASSERT_TRUE(middle) << middle.error().message();
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(*middle)), "3456");
    const auto tail = morvek::platform::read_at(handle, 7, buffer, 8);
    ASSERT_TRUE(tail) << tail.error().message();
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(*tail)), "789");
    EXPECT_EQ(morvek::platform::read_at(handle, 10, buffer, 8), 0);
    EXPECT_EQ(morvek::platform::read_at(-1, 0, buffer, 8).error(), std::errc::bad_file_descriptor);
}

// The owner closes what it holds once: when it goes, when it is closed, and when it takes another.
TEST_F(descriptor, owner_closes_what_it_holds)
{
    const auto is_open = [](int handle) { return handle >= 0 && ::fcntl(handle, F_GETFD) != -1; };
    const int first = ::dup(open_with("x", false));
    const int second = ::dup(first);
    ASSERT_TRUE(is_open(first) && is_open(second));
    {
        morvek::platform::owned_descriptor owner(first);
        morvek::platform::owned_descriptor moved(std::move(owner));
        EXPECT_FALSE(owner.is_open());
        EXPECT_EQ(moved.get(), first);
        moved = morvek::platform::owned_descriptor(second);
        EXPECT_FALSE(is_open(first));
        EXPECT_TRUE(is_open(second));
    }
    EXPECT_FALSE(is_open(second));
}

bool closed_on_exec(int handle)
{
    const int flags = ::fcntl(handle, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

// What a library opens inheritable, without a say in it, is kept from started programs; what was
// open before is left as it was. The first free number, which the look at the open descriptors
// takes for a moment itself, is where a library's descriptor lands.
TEST(close_on_exec_what_opens, marks_only_what_the_call_opened)
{
    const int before = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(before, 0);
    int opened = -1;
    morvek::platform::close_on_exec_what_opens([&opened] { opened = ::open("/dev/null", O_RDONLY); });
    ASSERT_GE(opened, 0);
    EXPECT_TRUE(closed_on_exec(opened));
    EXPECT_FALSE(closed_on_exec(before)) << "what was open before is not the call's";
    ::close(opened);
    ::close(before);
}

} // namespace
