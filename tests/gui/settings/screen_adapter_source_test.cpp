/*
 * Checks how screen_adapter_source turns screen descriptions into the adapters that d3d_helper
 * enumerates. It should give one adapter per screen, a description from manufacturer and model, a
 * monitor id made of manufacturer, model, serial and name with unsafe characters replaced, and at
 * most one mode taken from the current size and rate. Each test builds a source from hand-made
 * screen_data or from the application's screens. It then runs that source through
 * d3d_helper::create and enumerate_adapters.
 */
#include "gui/src/settings/screen_adapter_source.h"

#include "core/src/system/d3d_helper.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

using morvek::core::d3d_helper;
using morvek::gui::screen_adapter_source;

// Takes ownership of the source and hands it to the helper. If create fails, this records a test
// failure and returns an empty list, so the caller's size assertion stops the test instead of
// reading a missing helper.
std::vector<d3d_helper::adapter_info> enumerate(std::unique_ptr<morvek::core::adapter_source> source)
{
    auto helper = d3d_helper::create(std::move(source));
    EXPECT_TRUE(helper.has_value());
    return helper ? helper->enumerate_adapters() : std::vector<d3d_helper::adapter_info>{};
}

// Every screen gets the same manufacturer, so all expected descriptions and ids below begin with
// it. The arguments fill screen_data in its field order: name, manufacturer, model, serial, size,
// rate.
screen_adapter_source::screen_data screen(const char* name, const char* model, const char* serial,
                                          QSize size, double rate)
{
    return {QString::fromLatin1(name), QStringLiteral("ACME"), QString::fromLatin1(model),
            QString::fromLatin1(serial), size, rate};
}

// The two screens differ in every field, and the second has an empty model, an empty serial and a
// zero rate.
TEST(screen_adapter_source, lists_one_adapter_per_screen_with_its_current_mode)
{
    const auto adapters = enumerate(std::make_unique<screen_adapter_source>(
        std::vector{screen("DP-1", "Wide 27", "S1", {2560, 1440}, 143.9),
                    screen("HDMI-1", "", "", {1920, 1080}, 0)}));
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].device_name, "DP-1");
    // The description and the monitor string both join manufacturer and model with one space.
    EXPECT_EQ(adapters[0].description, "ACME Wide 27");
    EXPECT_EQ(adapters[0].monitor_string, "ACME Wide 27");
    EXPECT_EQ(adapters[0].monitor_id, "SCREEN#ACME#Wide_27#S1#DP-1");
    // The screen's rate of 143.9 is expected as 144, so the rate is rounded to the nearest whole
    // number rather than cut off. The other two fields are the same in every mode these tests
    // expect.
    EXPECT_EQ(adapters[0].modes,
              (std::vector<d3d_helper::display_mode>{{2560, 1440, 1, 144, 22}}));
    // An empty model leaves only the manufacturer, with no trailing space.
    EXPECT_EQ(adapters[1].description, "ACME");
    // A rate of 0 passes through unchanged, and the size still gives a mode.
    EXPECT_EQ(adapters[1].modes, (std::vector<d3d_helper::display_mode>{{1920, 1080, 1, 0, 22}}));
    EXPECT_NE(adapters[0].guid, adapters[1].guid);
}

TEST(screen_adapter_source, gives_a_screen_the_same_identity_in_every_run)
{
    const auto first = enumerate(std::make_unique<screen_adapter_source>(
        std::vector{screen("DP-1", "Wide 27", "S1", {2560, 1440}, 60)}));
    const auto again = enumerate(std::make_unique<screen_adapter_source>(
        std::vector{screen("HDMI-2", "Other", "S2", {800, 600}, 60),
                    screen("DP-1", "Wide 27", "S1", {1280, 720}, 30)}));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 2u);
    // DP-1 moves from index 0 to index 1 and changes size and rate, yet keeps its guid. The
    // identity therefore comes only from name, manufacturer, model and serial.
    EXPECT_EQ(first[0].guid, again[1].guid) << "identity must not depend on order or mode";
    EXPECT_EQ(first[0].monitor_id, again[1].monitor_id);
    // 36 characters is the length of a textual UUID with its four hyphens.
    EXPECT_EQ(first[0].guid.size(), 36u);
}

TEST(screen_adapter_source, keeps_the_display_id_to_plain_characters)
{
    const auto adapters = enumerate(std::make_unique<screen_adapter_source>(std::vector{
        screen("a\"b\\c", "x]] y\n", "", {800, 600}, 60)}));
    ASSERT_EQ(adapters.size(), 1u);
    // Each quote, backslash, bracket, space and newline becomes one underscore: model "x]] y\n"
    // gives x___y_ and name a"b\c gives a_b_c. The empty serial leaves two separators side by
    // side.
    EXPECT_EQ(adapters[0].monitor_id, "SCREEN#ACME#x___y_##a_b_c");
}

TEST(screen_adapter_source, a_screen_without_size_has_no_modes)
{
    const auto adapters = enumerate(std::make_unique<screen_adapter_source>(
        std::vector{screen("VIRT", "", "", {}, 60)}));
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_TRUE(adapters[0].modes.empty());
}

TEST(screen_adapter_source, reads_the_application_screens)
{
    // The offscreen platform of the tests has one screen.
    const auto adapters = enumerate(screen_adapter_source::factory()());
    ASSERT_EQ(adapters.size(), static_cast<std::size_t>(QGuiApplication::screens().size()));
    ASSERT_FALSE(adapters.empty());
    // The first adapter is expected to be the primary screen.
    EXPECT_EQ(adapters[0].device_name, QGuiApplication::primaryScreen()->name().toStdString());
    ASSERT_EQ(adapters[0].modes.size(), 1u);
    // The real screen has a non-zero size, so it yields exactly one mode.
    EXPECT_GT(adapters[0].modes[0].width, 0u);
}

} // namespace
