/*
 * Drives the graphics device and resolution part of the settings page through a fixture that feeds
 * it fake adapters and a configuration. Each table row sets the saved device and size, calls
 * reload, and checks what the device list, the presets and the spin boxes show. It then calls save
 * and checks what reaches the configuration. Further tests change the controls as a user would,
 * swap the adapter source and press Refresh. The last ones lay the page out in a shown frame and
 * check that each field's longest text fits the room its style gives it.
 */
#include "settings_fixture.h"

#include "core/src/config/configuration.h"
#include "support/wait_bounds.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using morvek::test::fake_adapter;
using morvek::test::fake_mode;
using morvek::test::make_fake_adapter;
using morvek::test::settings_page;

// The entry the page puts in front of the detected adapters when the saved device is not among
// them.
const QString no_longer_detected = QStringLiteral("(Previously saved device, no longer detected)");

// One device-list scenario: the adapters, what the configuration saved, and what the page shows.
struct device_row {
    const char* name;
    std::vector<fake_adapter> adapters;
    std::optional<std::string> saved_disp;
    std::optional<std::string> saved_guid;
    QSize saved_size;
    QStringList devices;
    // Index of the selected entry; -1 means nothing is selected.
    int current_device;
    // Text shown only while the list is empty; empty in every other row.
    QString placeholder;
    QStringList presets;
    QString current_preset;
    // The saved size after the page fits it into the spin-box ranges.
    QSize shown_size;
};

class settings_devices : public ::testing::TestWithParam<device_row> {};

TEST_P(settings_devices, lists_the_adapters_and_finds_the_saved_device_and_size)
{
    const auto& row = GetParam();
    // reload reads the values set just below, so they must be in place before it is called.
    settings_page fixture(row.adapters);
    auto& config = fixture.config();
    config.set_device_disp(row.saved_disp);
    config.set_device_guid(row.saved_guid);
    config.set_resolution(row.saved_size);
    fixture.page().reload();

    const auto& c = fixture.controls();
    EXPECT_EQ(fixture.entries(c.graphics_device), row.devices);
    EXPECT_EQ(c.graphics_device->currentIndex(), row.current_device);
    EXPECT_EQ(c.graphics_device->placeholderText(), row.placeholder);
    EXPECT_EQ(fixture.entries(c.resolution_preset), row.presets);
    EXPECT_EQ(c.resolution_preset->currentText(), row.current_preset);
    EXPECT_EQ(QSize(c.resolution_width->value(), c.resolution_height->value()), row.shown_size);
    // One reload must fill both the device list and the presets from a single scan.
    EXPECT_EQ(fixture.scans(), 1) << "one scan per showing";

    // "Apply" stores what the page shows; the entry of a vanished device keeps the saved one.
    fixture.page().save();
    EXPECT_EQ(config.resolution(), row.shown_size);
    // The selected entry's data is an index into c.adapters; with nothing selected or a negative
    // index, save must leave the saved guid and display as they were.
    const int index = c.graphics_device->currentData().toInt();
    if (c.graphics_device->currentIndex() >= 0 && index >= 0) {
        EXPECT_EQ(config.device_guid(), c.adapters[index].guid);
        EXPECT_EQ(config.device_disp(), c.adapters[index].monitor_id);
    } else {
        EXPECT_EQ(config.device_guid(), row.saved_guid);
        EXPECT_EQ(config.device_disp(), row.saved_disp);
    }
}

// Offers 1920 x 1080 and 1280 x 720 at two refresh rates each, and the presets must list each size
// once, smallest first.
std::vector<fake_adapter> display2_with_duplicate_modes()
{
    return {make_fake_adapter("DISPLAY2", 0x22222222,
                              {fake_mode(1920, 1080, 60), fake_mode(1280, 720, 60),
                               fake_mode(1920, 1080, 144), fake_mode(1280, 720, 50)})};
}

fake_adapter unprefixed()
{
    auto adapter = make_fake_adapter("HDMI-1", 0x33333333, {fake_mode(1600, 900)});
    // Sets the device name to exactly "HDMI-1", in place of the name make_fake_adapter gave, and
    // the row expects that name unchanged in all three places of the label.
    adapter.identifier->device_name = "HDMI-1";
    return adapter;
}

// A saved device counts only when its display and its guid both match one adapter. A guid with
// another display gives the no-longer-detected entry, and a guid alone counts as nothing saved, so
// the first adapter is taken. The spin boxes take the saved size fitted into 640 x 480 to 10000 x
// 10000, so 600 x 400 shows 640 x 480. A size without a preset selects "Custom...", which is also
// the only preset of a vanished entry or of an adapter without modes.
INSTANTIATE_TEST_SUITE_P(
    table, settings_devices,
    ::testing::Values(
        device_row{"second_adapter_matches_the_saved_device",
                   morvek::test::two_adapters(),
                   morvek::test::display2_monitor,
                   morvek::test::display2_guid,
                   {2560, 1440},
                   {"DISPLAY1 adapter: DISPLAY1 monitor (DISPLAY1)",
                    "DISPLAY2 adapter: DISPLAY2 monitor (DISPLAY2)"},
                   1,
                   "",
                   {"800 x 600", "1280 x 720", "2560 x 1440", "Custom..."},
                   "2560 x 1440",
                   {2560, 1440}},
        device_row{"saved_device_gone",
                   morvek::test::two_adapters(),
                   "MONITOR#GONE",
                   "99999999-1234-5678-0102-030405060708",
                   {1024, 768},
                   {no_longer_detected, "DISPLAY1 adapter: DISPLAY1 monitor (DISPLAY1)",
                    "DISPLAY2 adapter: DISPLAY2 monitor (DISPLAY2)"},
                   0,
                   "",
                   {"Custom..."},
                   "Custom...",
                   {1024, 768}},
        device_row{"guid_matches_but_display_differs",
                   morvek::test::two_adapters(),
                   "MONITOR#DISPLAY1",
                   morvek::test::display2_guid,
                   {800, 600},
                   {no_longer_detected, "DISPLAY1 adapter: DISPLAY1 monitor (DISPLAY1)",
                    "DISPLAY2 adapter: DISPLAY2 monitor (DISPLAY2)"},
                   0,
                   "",
                   {"Custom..."},
                   "Custom...",
                   {800, 600}},
        device_row{"no_saved_device_takes_the_first_with_its_matching_preset",
                   morvek::test::two_adapters(),
                   std::nullopt,
                   std::nullopt,
                   {1920, 1080},
                   {"DISPLAY1 adapter: DISPLAY1 monitor (DISPLAY1)",
                    "DISPLAY2 adapter: DISPLAY2 monitor (DISPLAY2)"},
                   0,
                   "",
                   {"800 x 600", "1024 x 768", "1920 x 1080", "Custom..."},
                   "1920 x 1080",
                   {1920, 1080}},
        device_row{"only_a_guid_saved_counts_as_no_saved_device",
                   morvek::test::two_adapters(),
                   std::nullopt,
                   morvek::test::display2_guid,
                   {800, 600},
                   {"DISPLAY1 adapter: DISPLAY1 monitor (DISPLAY1)",
                    "DISPLAY2 adapter: DISPLAY2 monitor (DISPLAY2)"},
                   0,
                   "",
                   {"800 x 600", "1024 x 768", "1920 x 1080", "Custom..."},
                   "800 x 600",
                   {800, 600}},
        device_row{"duplicate_modes_at_two_refresh_rates_show_once",
                   display2_with_duplicate_modes(),
                   std::nullopt,
                   std::nullopt,
                   {1280, 720},
                   {"DISPLAY2 adapter: DISPLAY2 monitor (DISPLAY2)"},
                   0,
                   "",
                   {"1280 x 720", "1920 x 1080", "Custom..."},
                   "1280 x 720",
                   {1280, 720}},
        device_row{"saved_size_below_the_minimum",
                   morvek::test::two_adapters(),
                   std::nullopt,
                   std::nullopt,
                   {600, 400},
                   {"DISPLAY1 adapter: DISPLAY1 monitor (DISPLAY1)",
                    "DISPLAY2 adapter: DISPLAY2 monitor (DISPLAY2)"},
                   0,
                   "",
                   {"800 x 600", "1024 x 768", "1920 x 1080", "Custom..."},
                   "Custom...",
                   {640, 480}},
        device_row{"saved_size_above_the_maximum",
                   morvek::test::two_adapters(),
                   std::nullopt,
                   std::nullopt,
                   {20000, 12000},
                   {"DISPLAY1 adapter: DISPLAY1 monitor (DISPLAY1)",
                    "DISPLAY2 adapter: DISPLAY2 monitor (DISPLAY2)"},
                   0,
                   "",
                   {"800 x 600", "1024 x 768", "1920 x 1080", "Custom..."},
                   "Custom...",
                   {10000, 10000}},
        device_row{"name_without_the_display_prefix",
                   {unprefixed()},
                   std::nullopt,
                   std::nullopt,
                   {1600, 900},
                   {"HDMI-1 adapter: HDMI-1 monitor (HDMI-1)"},
                   0,
                   "",
                   {"1600 x 900", "Custom..."},
                   "1600 x 900",
                   {1600, 900}},
        device_row{"adapter_without_modes",
                   {make_fake_adapter("DISPLAY1", 1, {})},
                   std::nullopt,
                   std::nullopt,
                   {1366, 768},
                   {"DISPLAY1 adapter: DISPLAY1 monitor (DISPLAY1)"},
                   0,
                   "",
                   {"Custom..."},
                   "Custom...",
                   {1366, 768}},
        // Without a device the ranges must still be set: Qt's 0 to 99 would turn 800 x 600 into
        // 99 x 99 at the next "Apply".
        device_row{"no_adapters_at_all",
                   {},
                   std::nullopt,
                   std::nullopt,
                   {800, 600},
                   {},
                   -1,
                   "(No graphics devices found)",
                   {"Custom..."},
                   "Custom...",
                   {800, 600}},
        device_row{"no_adapters_but_a_saved_device",
                   {},
                   morvek::test::display2_monitor,
                   morvek::test::display2_guid,
                   {1920, 1200},
                   {no_longer_detected},
                   0,
                   "",
                   {"Custom..."},
                   "Custom...",
                   {1920, 1200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(settings_devices_source, a_source_that_cannot_be_opened_gives_an_empty_list)
{
    settings_page fixture;
    // The factory's source cannot be opened. The page must then show an empty list with its
    // placeholder, keep c.adapters empty, and still show the saved size.
    fixture.page().set_adapter_source_factory([] {
        return std::make_unique<morvek::test::fake_adapter_source>(morvek::test::two_adapters(),
                                                                   -1);
    });
    fixture.config().set_resolution({1024, 768});
    fixture.page().reload();
    const auto& c = fixture.controls();
    EXPECT_EQ(c.graphics_device->count(), 0);
    EXPECT_EQ(c.graphics_device->placeholderText(), QStringLiteral("(No graphics devices found)"));
    EXPECT_TRUE(c.adapters.empty());
    EXPECT_EQ(c.resolution_width->value(), 1024);
    EXPECT_EQ(c.resolution_height->value(), 768);

    // An empty factory means no source at all, and reload must treat it like one that failed.
    fixture.page().set_adapter_source_factory({});
    fixture.page().reload();
    EXPECT_EQ(c.graphics_device->count(), 0) << "no source at all is the same";
}

// Every test starts from a saved 1024 x 768 on the fixture's default adapters. The first of these
// offers that size as a preset and the second does not.
class settings_resolution : public ::testing::Test {
protected:
    settings_resolution()
    {
        fixture.config().set_resolution({1024, 768});
        fixture.page().reload();
    }

    QSize shown() const
    {
        return {fixture.controls().resolution_width->value(),
                fixture.controls().resolution_height->value()};
    }

    settings_page fixture;
};

TEST_F(settings_resolution, typing_a_width_selects_custom_and_keeps_the_height)
{
    const auto& c = fixture.controls();
    ASSERT_EQ(c.resolution_preset->currentText(), QStringLiteral("1024 x 768"));
    // Editing either spin box switches the preset to "Custom..." and changes only that dimension.
    c.resolution_width->setValue(1100);
    EXPECT_EQ(c.resolution_preset->currentText(), QStringLiteral("Custom..."));
    EXPECT_EQ(shown(), QSize(1100, 768));

    c.resolution_preset->setCurrentIndex(c.resolution_preset->findText("1920 x 1080"));
    EXPECT_EQ(shown(), QSize(1920, 1080)) << "a preset overwrites both spin boxes";

    c.resolution_height->setValue(1000);
    EXPECT_EQ(c.resolution_preset->currentText(), QStringLiteral("Custom..."));
    c.resolution_preset->setCurrentIndex(c.resolution_preset->findText("Custom..."));
    EXPECT_EQ(shown(), QSize(1920, 1000)) << "choosing Custom... leaves the spin boxes alone";

    // save stores the spin boxes, not the last preset chosen.
    fixture.page().save();
    EXPECT_EQ(fixture.config().resolution(), QSize(1920, 1000));
}

TEST_F(settings_resolution, another_device_refills_the_presets_and_falls_back_to_the_saved_size)
{
    const auto& c = fixture.controls();
    c.resolution_preset->setCurrentIndex(c.resolution_preset->findText("1920 x 1080"));
    // Switching device refills the presets with that device's sizes. The shown size goes back to
    // the saved 1024 x 768, not the 1920 x 1080 just picked, and since device 1 lacks that size
    // the preset is "Custom...".
    c.graphics_device->setCurrentIndex(1);
    EXPECT_EQ(fixture.entries(c.resolution_preset),
              (QStringList{"800 x 600", "1280 x 720", "2560 x 1440", "Custom..."}));
    EXPECT_EQ(c.resolution_preset->currentText(), QStringLiteral("Custom..."));
    EXPECT_EQ(shown(), QSize(1024, 768)) << "the saved size, which the device lacks";

    // Back on device 0, the same saved size finds its preset again.
    c.graphics_device->setCurrentIndex(0);
    EXPECT_EQ(c.resolution_preset->currentText(), QStringLiteral("1024 x 768"));
    EXPECT_EQ(shown(), QSize(1024, 768));
}

TEST_F(settings_resolution, refresh_scans_again_and_selects_the_device_of_the_last_reload)
{
    const auto& c = fixture.controls();
    fixture.config().set_device_disp(morvek::test::display2_monitor);
    fixture.config().set_device_guid(morvek::test::display2_guid);
    fixture.page().reload();
    ASSERT_EQ(c.graphics_device->currentIndex(), 1);
    // Counted after the reload above, so the check below sees only Refresh's own scan.
    const int scans = fixture.scans();

    // Applying adapter 0 writes its guid, yet Refresh below still looks for the DISPLAY2 device
    // read at the last reload, now found at index 1. That device offers only 800 x 600, so the
    // saved 1024 x 768 shows under "Custom...".
    c.graphics_device->setCurrentIndex(0);
    fixture.page().save();
    EXPECT_EQ(fixture.config().device_guid(), c.adapters[0].guid);

    fixture.set_adapters({make_fake_adapter("DISPLAY3", 3, {fake_mode(1024, 768)}),
                          make_fake_adapter("DISPLAY2", 0x22222222, {fake_mode(800, 600)})});
    c.refresh_devices->click();
    EXPECT_EQ(fixture.scans(), scans + 1);
    EXPECT_EQ(fixture.entries(c.graphics_device),
              (QStringList{"DISPLAY3 adapter: DISPLAY3 monitor (DISPLAY3)",
                           "DISPLAY2 adapter: DISPLAY2 monitor (DISPLAY2)"}));
    EXPECT_EQ(c.graphics_device->currentIndex(), 1)
        << "Apply does not change which device Refresh looks for";
    EXPECT_EQ(c.resolution_preset->currentText(), QStringLiteral("Custom..."));
    EXPECT_EQ(shown(), QSize(1024, 768));
}

TEST_F(settings_resolution, item_data_that_is_no_index_selects_nothing)
{
    const auto& c = fixture.controls();
    c.resolution_width->setValue(1111);
    // 99 is no row of the preset list, so choosing that row leaves the typed 1111 x 768 alone.
    c.resolution_preset->setItemData(0, 99);
    c.resolution_preset->setCurrentIndex(0);
    EXPECT_EQ(shown(), QSize(1111, 768));

    // 7 lies past the two adapters, so save writes no guid; the fixture saved none, so the guid
    // must stay empty.
    c.graphics_device->setItemData(0, 7);
    fixture.page().save();
    EXPECT_FALSE(fixture.config().device_guid().has_value()) << "an unknown index saves no device";
}

// Each field shows its whole value: the longest text it can hold, measured with the field's own
// font, fits the rectangle the field draws its text in, on the page laid out at the size the
// main window gives it.
namespace field_width {

// A line edit keeps this many pixels free on each side of its text, for the cursor.
constexpr int line_edit_cursor_margin = 2;

// Compares by pixel width in the box's own font, not by character count, and the earlier item wins
// a tie. An empty box gives an empty string, which the test's non-empty check rejects.
QString longest_item(const QComboBox& box)
{
    QString longest;
    for (int i = 0; i < box.count(); ++i) {
        const QString text = box.itemText(i);
        if (box.fontMetrics().horizontalAdvance(text) > box.fontMetrics().horizontalAdvance(longest)) longest = text;
    }
    return longest;
}

// Builds the style option the box paints with and asks its style for the edit-field rectangle, the
// part of the box left for the text.
int text_room(const QComboBox& box)
{
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    option.frame = box.hasFrame();
    option.currentText = box.currentText();
    option.subControls = QStyle::SC_All;
    return box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box).width();
}

// Shows it, as the user would by typing it: the text is the spin box's own rendering of it.
QString longest_value(QSpinBox& spin)
{
    // Leaves the spin box at its maximum, and the returned text includes any prefix or suffix the
    // box adds.
    spin.setValue(spin.maximum());
    return spin.text();
}

// Rebuilds the frame option the inner line edit paints with and takes its contents rectangle. From
// that it removes the text margins and the cursor margin on both sides. Without a line edit the
// room is 0, so the row fails.
int text_room(const QSpinBox& spin)
{
    const auto* edit = spin.findChild<QLineEdit*>();
    if (edit == nullptr) return 0;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins()).width() - 2 * line_edit_cursor_margin;
}

} // namespace field_width

struct field_width_row {
    const char* name;
    // Picks one control out of the page's controls.
    std::function<QWidget*(const morvek::gui::settings_controls&)> field;
};

// Without this gtest would print the row's raw bytes, std::function included, and the name alone
// tells the rows apart.
void PrintTo(const field_width_row& row, std::ostream* out)
{
    *out << row.name;
}

class settings_field_width : public ::testing::TestWithParam<field_width_row> {};

TEST_P(settings_field_width, shows_the_longest_value_whole)
{
    settings_page fixture;
    // As in the program, the page is laid out before its first showing fills it; it fades in at
    // once, so what a filling leaves is what the user sees.
    morvek::test::page_frame holder(fixture.page());
    holder.frame().show();
    // Waits until the frame is on screen so the layout has real sizes before anything is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder.frame(), morvek::test::must_happen_within_ms));
    fixture.page().reload();

    QWidget* field = GetParam().field(fixture.controls());
    QString text;
    int room = 0;
    // Only combo boxes and spin boxes are measured; any other field leaves the text empty, and the
    // assertion below fails the row.
    if (auto* box = qobject_cast<QComboBox*>(field)) {
        text = field_width::longest_item(*box);
        room = field_width::text_room(*box);
    } else if (auto* spin = qobject_cast<QSpinBox*>(field)) {
        text = field_width::longest_value(*spin);
        room = field_width::text_room(*spin);
    }
    // Measured with the field's own font, the same way longest_item compares items.
    const int width = field != nullptr ? field->fontMetrics().horizontalAdvance(text) : 0;

    ASSERT_FALSE(text.isEmpty());
    EXPECT_LE(width, room) << text.toStdString() << " is cut off";
}

INSTANTIATE_TEST_SUITE_P(
    rows, settings_field_width,
    ::testing::Values(
        field_width_row{"resolution_width", [](const auto& c) -> QWidget* { return c.resolution_width; }},
        field_width_row{"resolution_height", [](const auto& c) -> QWidget* { return c.resolution_height; }},
        field_width_row{"graphics_device", [](const auto& c) -> QWidget* { return c.graphics_device; }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
