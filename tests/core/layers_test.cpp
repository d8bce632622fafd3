// The concerns of the core stand in layers: each includes only the ones below it, so that the
// settings can be built and tested without the patcher, and the patcher without the updater.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// From the bottom up: a concern may include those before it.
constexpr std::array<std::string_view, 9> concerns_from_the_bottom{
    "text", "crypto", "account", "system", "patch_info", "net", "config", "patch", "update"};

std::ptrdiff_t level_of(std::string_view concern)
{
    const auto found = std::find(concerns_from_the_bottom.begin(), concerns_from_the_bottom.end(), concern);
    return found == concerns_from_the_bottom.end() ? -1 : found - concerns_from_the_bottom.begin();
}

TEST(core_layers, every_concern_is_placed_in_the_order)
{
    for (const auto& entry : fs::directory_iterator(fs::path(MORVEK_SOURCE_DIR) / "source/core/src")) {
        if (entry.is_directory()) {
            EXPECT_GE(level_of(entry.path().filename().string()), 0) << entry.path();
        }
    }
}

TEST(core_layers, no_include_points_at_a_concern_above_its_own)
{
    static const std::regex core_include(R"(^\s*#\s*include\s*"core/src/([a-z_]+)/[^"]+")");
    std::vector<std::string> upward;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(MORVEK_SOURCE_DIR) / "source/core/src")) {
        if (!entry.is_regular_file()) continue;
        const auto concern = entry.path().parent_path().filename().string();
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            if (!std::regex_search(line, match, core_include)) continue;
            if (level_of(match[1].str()) > level_of(concern)) {
                upward.push_back(concern + "/" + entry.path().filename().string() + " -> " + match[1].str());
            }
        }
    }
    std::sort(upward.begin(), upward.end());
    EXPECT_EQ(upward, std::vector<std::string>{});
}

} // namespace
