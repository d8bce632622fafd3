/*
 * Checks the settings page's pure helpers: sorting and thinning of display modes, the mode order,
 * the short device name, and the device and resolution texts. The thinning and device-name cases
 * are table rows fed to parameterised tests, and each row's name becomes its test name. The two
 * builders below make `display_mode` aggregates that differ only in their third field and format,
 * so each row varies only what it tests.
 */
#include "gui/src/settings/settings_display_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mode = morvek::core::d3d_helper::display_mode;
using modes = std::vector<mode>;

// Sets the third field to 1, the value the progressive rows use. The format defaults to 22, so
// only the format row has to pass it.
mode progressive(std::uint32_t width, std::uint32_t height, std::uint32_t rate,
                 std::uint32_t format = 22)
{
    return {width, height, 1, rate, format};
}

// Sets the third field to 2. The thinning rows show that such a mode loses to a 1 of the same size
// even at a higher rate: 120 loses to 50.
mode interlaced(std::uint32_t width, std::uint32_t height, std::uint32_t rate)
{
    return {width, height, 2, rate, 22};
}

// `given` is the input and `kept` is the whole expected list after thinning, in order.
struct thinning_row {
    const char* name;
    modes given;
    modes kept;
};

class settings_mode_thinning : public ::testing::TestWithParam<thinning_row> {};

TEST_P(settings_mode_thinning, sorts_by_area_and_keeps_the_best_mode_of_each_size)
{
    // Copied, because `sort_and_thin_modes` changes the vector it is given.
    modes list = GetParam().given;
    morvek::gui::sort_and_thin_modes(list);
    EXPECT_EQ(list, GetParam().kept);
}

// Rows to trace: 1600 x 900 and 1200 x 1200 both cover 1,440,000 pixels, yet each keeps its own
// best rate and 1200 x 1200 comes first. Likewise 1080 x 1920 precedes 1920 x 1080. 70000 x 70000
// is 4,900,000,000 pixels, beyond what 32 unsigned bits hold.
INSTANTIATE_TEST_SUITE_P(
    table, settings_mode_thinning,
    ::testing::Values(
        thinning_row{"empty", {}, {}},
        thinning_row{"growing_area",
                     {progressive(1920, 1080, 60), progressive(640, 480, 60),
                      progressive(1280, 1024, 60), progressive(1280, 720, 60)},
                     {progressive(640, 480, 60), progressive(1280, 720, 60),
                      progressive(1280, 1024, 60), progressive(1920, 1080, 60)}},
        thinning_row{"one_size_at_two_rates_keeps_the_higher",
                     {progressive(1920, 1080, 60), progressive(1920, 1080, 144)},
                     {progressive(1920, 1080, 144)}},
        thinning_row{"progressive_before_a_faster_interlaced_mode",
                     {interlaced(1920, 1080, 120), progressive(1920, 1080, 50)},
                     {progressive(1920, 1080, 50)}},
        thinning_row{"greater_format_first_at_one_rate",
                     {progressive(800, 600, 60, 21), progressive(800, 600, 60, 23)},
                     {progressive(800, 600, 60, 23)}},
        thinning_row{"two_sizes_of_one_area_with_interleaved_rates_stay_single",
                     {progressive(1600, 900, 75), progressive(1200, 1200, 60),
                      progressive(1600, 900, 50), progressive(1200, 1200, 85)},
                     {progressive(1200, 1200, 85), progressive(1600, 900, 75)}},
        thinning_row{"one_area_both_orientations",
                     {progressive(1080, 1920, 60), progressive(1920, 1080, 60),
                      progressive(1080, 1920, 30)},
                     {progressive(1080, 1920, 60), progressive(1920, 1080, 60)}},
        thinning_row{"huge_sizes_do_not_overflow_the_area",
                     {progressive(70000, 70000, 60), progressive(640, 480, 60)},
                     {progressive(640, 480, 60), progressive(70000, 70000, 60)}}),
    [](const auto& info) { return std::string(info.param.name); });

// `std::sort` needs a strict weak order, so a mode is never before itself and only one of a pair
// can be first.
TEST(settings_mode_order, is_a_strict_order)
{
    const morvek::gui::display_mode_order before;
    const mode a = progressive(1920, 1080, 60);
    EXPECT_FALSE(before(a, a));
    const mode b = interlaced(1920, 1080, 60);
    EXPECT_TRUE(before(a, b));
    EXPECT_FALSE(before(b, a));
}

struct name_row {
    const char* name;
    std::string device_name;
    std::string shown;
};

class settings_device_name : public ::testing::TestWithParam<name_row> {};

TEST_P(settings_device_name, drops_only_the_display_path_prefix)
{
    // The rows show that only the exact four-character prefix at the very start is removed. Three
    // of its characters, a prefix after other text, and the empty string pass through unchanged.
    EXPECT_EQ(morvek::gui::short_device_name(GetParam().device_name), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    table, settings_device_name,
    ::testing::Values(name_row{"windows_display", "\\\\.\\DISPLAY1", "DISPLAY1"},
                      name_row{"prefix_alone", "\\\\.\\", ""},
                      name_row{"without_prefix", "HDMI-1", "HDMI-1"},
                      name_row{"three_prefix_characters", "\\\\.", "\\\\."},
                      name_row{"prefix_not_at_the_start", "X\\\\.\\DISPLAY1", "X\\\\.\\DISPLAY1"},
                      name_row{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(settings_device_text, joins_description_monitor_and_short_name)
{
    morvek::core::d3d_helper::adapter_info adapter;
    adapter.description = "Radeon RX 7600";
    adapter.monitor_string = "Generic PnP Monitor";
    adapter.device_name = "\\\\.\\DISPLAY2";
    // The description and the monitor are joined by ": ", followed by the short device name in
    // parentheses. A name without the prefix appears as it is.
    EXPECT_EQ(morvek::gui::graphics_device_text(adapter),
              QStringLiteral("Radeon RX 7600: Generic PnP Monitor (DISPLAY2)"));
    adapter.device_name = "DP-3";
    EXPECT_EQ(morvek::gui::graphics_device_text(adapter),
              QStringLiteral("Radeon RX 7600: Generic PnP Monitor (DP-3)"));
    // The resolution text carries width and height only; the rate of 60 does not appear.
    EXPECT_EQ(morvek::gui::resolution_text(progressive(1366, 768, 60)), QStringLiteral("1366 x 768"));
}

} // namespace
