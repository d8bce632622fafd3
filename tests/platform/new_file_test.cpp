/*
 * Checks create_new_file, which makes a file at a name only where nothing stands, not even a link,
 * and otherwise fails with file_exists. Each row places something at the name first, next to
 * other.txt holding "kept". The test then checks whether creation succeeded and that nothing was
 * written through a link. A second test writes through the returned descriptor with write_at and
 * reads it back with read_at.
 */
#include "platform/src/descriptor.h"
#include "platform/src/new_file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string content_of(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What someone placed at the name before the file is created; other.txt beside it holds "kept".
struct placed_row {
    const char* name;
    // Receives the name to fill and other.txt, which a link may point at.
    std::function<void(const fs::path& name, const fs::path& other)> place;
    bool created;
};

void PrintTo(const placed_row& row, std::ostream* out)
{
    *out << row.name;
}

class new_file : public ::testing::TestWithParam<placed_row> {};

TEST_P(new_file, is_created_only_where_nothing_is)
{
    const auto& row = GetParam();
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    const auto name = folder / "save.tmp";
    const auto other = folder / "other.txt";
    std::ofstream(other) << "kept";
    row.place(name, other);

    const auto handle = morvek::platform::create_new_file(name);
    EXPECT_EQ(handle.has_value(), row.created);
    if (handle) {
        // symlink_status does not follow links, so this confirms that a real file stands at the
        // name, not a link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
        // The handle is a bare descriptor here, so it is closed by hand.
        morvek::platform::close_descriptor(*handle);
    } else {
        EXPECT_EQ(handle.error(), std::errc::file_exists);
    }
    // Fails if the creation went through a link into other.txt and changed it.
    EXPECT_EQ(content_of(other), "kept");
    // A creation that followed the dangling link would have made nowhere.txt.
    EXPECT_FALSE(fs::exists(folder / "nowhere.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    rows, new_file,
    ::testing::Values(placed_row{"nothing", [](const fs::path&, const fs::path&) {}, true},
                      placed_row{"a_file", [](const fs::path& name, const fs::path&) { std::ofstream(name) << "x"; },
                                 false},
                      placed_row{"a_link_to_a_file",
                                 [](const fs::path& name, const fs::path& other) { fs::create_symlink(other, name); },
                                 false},
                      placed_row{"a_link_to_nothing",
                                 [](const fs::path& name, const fs::path&) {
                                     fs::create_symlink(name.parent_path() / "nowhere.txt", name);
                                 },
                                 false},
                      placed_row{"a_folder", [](const fs::path& name, const fs::path&) { fs::create_directory(name); },
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file being created is read back through the descriptor that writes it.
TEST(new_file_descriptor, reads_back_what_it_wrote)
{
    QTemporaryDir dir;
    const auto handle = morvek::platform::create_new_file(fs::path(dir.path().toStdString()) / "a.bin");
    ASSERT_TRUE(handle) << handle.error().message();
    const morvek::platform::owned_descriptor file(*handle);
    ASSERT_FALSE(morvek::platform::write_at(file.get(), 0, "abcdef", 6));
    char back[6] = {};
    // Reads 4 bytes from offset 2 of "abcdef", which is "cdef".
    const auto got = morvek::platform::read_at(file.get(), 2, back, 4);
    ASSERT_TRUE(got) << got.error().message();
    // The string is cut to the count read, so a short read fails the comparison.
    EXPECT_EQ(std::string(back, static_cast<std::size_t>(*got)), "cdef");
}

} // namespace
