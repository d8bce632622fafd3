/*
 * Builds a real folder tree in a temporary directory and checks resolved_inside and
 * resolves_inside against it, one table row per case. Each row gives a path and a folder, both
 * relative to that tree, and the relative path expected, or none when the path must count as
 * outside. The bool form must agree with whether the optional form has a value. The rows cover
 * links, "..", the folder against itself, a sibling whose name begins alike and a folder that does
 * not exist.
 */
#include "utils/src/path_inside.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// One case. relative is the expected path below the folder, and nullopt means the path is not
// inside it.
struct inside_row {
    const char* name;
    const char* path;   // relative to the test folder
    const char* folder; // relative to the test folder
    std::optional<fs::path> relative;
};

// gtest finds this through the argument's namespace and prints a failing row by its name.
void PrintTo(const inside_row& row, std::ostream* out)
{
    *out << row.name;
}

class path_inside : public ::testing::TestWithParam<inside_row> {};

// game/ holds a.bin and sub/b.bin, with a link out of it (out -> ../outside) and one that stays in
// (in -> sub); gamedata/ starts like game/; game-link leads to game/.
TEST_P(path_inside, resolves_links_dots_and_whole_elements)
{
    // The directory and all it holds go when it leaves scope, so each row builds the tree anew.
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    for (const auto* file : {"game/a.bin", "game/sub/b.bin", "gamedata/c.bin", "outside/d.bin"}) {
        fs::create_directories((root / file).parent_path());
        // One byte makes the file exist, and the stream closes at the end of the statement.
        std::ofstream(root / file) << "x";
    }
    // A link's target is read from the link's own folder, so "../outside" from game/ reaches
    // root/outside.
    fs::create_directory_symlink("../outside", root / "game/out");
    fs::create_directory_symlink("sub", root / "game/in");
    fs::create_directory_symlink("game", root / "game-link");

    const auto& row = GetParam();
    EXPECT_EQ(morvek::utils::resolved_inside(root / row.path, root / row.folder), row.relative);
    EXPECT_EQ(morvek::utils::resolves_inside(root / row.path, root / row.folder), row.relative.has_value());
}

// "not_there_yet" expects a path that does not exist yet to count as inside, while
// "missing_folder" expects none when the folder itself is absent. The last lambda names each test
// after its row.
INSTANTIATE_TEST_SUITE_P(
    rows, path_inside,
    ::testing::Values(inside_row{"file_inside", "game/a.bin", "game", fs::path("a.bin")},
                      inside_row{"nested_file", "game/sub/b.bin", "game", fs::path("sub/b.bin")},
                      inside_row{"not_there_yet", "game/new/file.bin", "game", fs::path("new/file.bin")},
                      inside_row{"folder_itself", "game", "game", std::nullopt},
                      inside_row{"folder_itself_with_a_slash", "game/", "game", std::nullopt},
                      inside_row{"dot_dot_out", "game/../outside/d.bin", "game", std::nullopt},
                      inside_row{"dot_dot_back_in", "game/sub/../a.bin", "game", fs::path("a.bin")},
                      inside_row{"sibling_that_begins_alike", "gamedata/c.bin", "game", std::nullopt},
                      inside_row{"link_that_leads_out", "game/out/d.bin", "game", std::nullopt},
                      inside_row{"link_that_stays_inside", "game/in/b.bin", "game", fs::path("sub/b.bin")},
                      inside_row{"through_a_linked_folder", "game-link/a.bin", "game", fs::path("a.bin")},
                      inside_row{"folder_named_through_a_link", "game/a.bin", "game-link", fs::path("a.bin")},
                      inside_row{"missing_folder", "nowhere/a.bin", "nowhere", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
