/*
 * Drives the settings page through the shared fixture: clicking its controls and buttons, then
 * reading back the configuration, the option file and the launcher ini. The tabs are built lazily
 * on the first reload. A reload fills the controls from the configuration, and OK and Apply write
 * them back; OK also emits `dismissed`. Cancel dismisses without writing. The file notice at the
 * bottom reports files that could not be read or saved. Table rows cover the combo boxes that no
 * code binds, which must stay disabled on their fixed entries.
 */
#include "settings_fixture.h"

#include "core/src/config/configuration.h"
#include "support/folder_states.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

namespace {

using morvek::test::settings_page;

// Every file under a folder with its bytes, to see whether anything was written.
std::map<QString, QByteArray> snapshot(const std::filesystem::path& folder)
{
    // Keyed by full path, so comparing two snapshots catches added, removed and changed files;
    // hidden files are included.
    std::map<QString, QByteArray> files;
    QDirIterator it(QString::fromStdString(folder.string()), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Files that cannot be opened are left out rather than failing the snapshot.
        if (file.open(QIODevice::ReadOnly)) files[path] = file.readAll();
    }
    return files;
}

// The start builds the page but shows the login page first: the page holds no tab until its first
// use, the reload its showing starts with, which builds the four once.
TEST(settings_page_first_use, builds_the_tabs_at_the_first_reload_not_with_the_page)
{
    morvek::test::temp_context context;
    // Built directly rather than through the fixture, whose constructor calls `build_tabs` itself.
    morvek::gui::settings_main_widget page(context.context());
    page.set_adapter_source_factory(morvek::test::fake_adapter_source::factory(
        morvek::test::two_adapters(), std::make_shared<int>(0)));
    EXPECT_EQ(page.tabs()->count(), 0);
    EXPECT_TRUE(page.findChildren<QSlider*>().isEmpty());

    page.reload();
    ASSERT_EQ(page.tabs()->count(), 4);
    // The child count after the first reload; the second reload must add none, so the tabs are
    // built once.
    const auto built = page.findChildren<QWidget*>().size();
    EXPECT_EQ(page.findChildren<QSlider*>().size(), 2);
    page.reload();
    EXPECT_EQ(page.tabs()->count(), 4);
    EXPECT_EQ(page.findChildren<QWidget*>().size(), built);
}

TEST(settings_page_layout, has_four_tabs_then_the_legend_and_the_buttons)
{
    settings_page fixture;
    QTabWidget* tabs = fixture.page().tabs();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Graphics and Performance"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Sound"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Game Controls"));
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("Game and UI"));

    // Below the tab container, whichever tab is current: the legend, then the buttons.
    QVBoxLayout* inner = fixture.page().inner_layout();
    // Four items in order: the tabs, the legend, the button row and the file notice.
    ASSERT_EQ(inner->count(), 4);
    EXPECT_EQ(inner->itemAt(0)->widget(), tabs);
    QWidget* legend = inner->itemAt(1)->widget();
    ASSERT_NE(legend, nullptr);
    const auto texts = legend->findChildren<QLabel*>();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1]->text(), QStringLiteral("Settings with this icon cannot be edited in game."));

    QWidget* buttons = inner->itemAt(2)->widget();
    ASSERT_NE(buttons, nullptr);
    auto* row = qobject_cast<QHBoxLayout*>(buttons->layout());
    ASSERT_EQ(row->count(), 4);
    // The leading item takes stretch 4 against 1 for each button, so the three buttons sit to the
    // right.
    EXPECT_EQ(row->stretch(0), 4);
    EXPECT_EQ(row->itemAt(1)->widget(), fixture.page().ok_button());
    EXPECT_EQ(row->itemAt(2)->widget(), fixture.page().cancel_button());
    EXPECT_EQ(row->itemAt(3)->widget(), fixture.page().apply_button());
    for (int i = 1; i < 4; ++i) EXPECT_EQ(row->stretch(i), 1);
    EXPECT_EQ(fixture.page().ok_button()->text(), QStringLiteral("OK"));
    EXPECT_EQ(fixture.page().cancel_button()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(fixture.page().apply_button()->text(), QStringLiteral("Apply"));

    // Last, the notice of settings files that could not be read or saved, hidden while there is none.
    EXPECT_EQ(inner->itemAt(3)->widget(), fixture.page().file_notice());
    EXPECT_TRUE(fixture.page().file_notice()->isHidden());
}

TEST(settings_page_layout, rows_without_a_label_sit_in_the_field_column_under_their_group)
{
    settings_page fixture;
    QWidget* always_on_top = fixture.controls().always_on_top;
    auto* form = qobject_cast<QFormLayout*>(
        fixture.page().tabs()->widget(0)->findChild<QFormLayout*>());
    ASSERT_NE(form, nullptr);
    int row = -1;
    QFormLayout::ItemRole role{};
    // The check box's parent is the row's container. It must sit in the field column of a row
    // whose label cell is empty.
    form->getWidgetPosition(always_on_top->parentWidget(), &row, &role);
    ASSERT_GE(row, 0);
    EXPECT_EQ(role, QFormLayout::FieldRole);
    EXPECT_EQ(form->itemAt(row, QFormLayout::LabelRole), nullptr);
    EXPECT_EQ(form->labelAlignment(), Qt::AlignRight);
}

TEST(settings_page_layout, every_tab_fits_the_page_of_the_main_window)
{
    settings_page fixture;
    // The frame is 1072 x 568, the main window's 1152 x 648 less 40 pixels on each side.
    morvek::test::page_frame holder(fixture.page());
    QWidget& frame = holder.frame();
    // Reloaded before showing, so the tabs hold their real contents when measured.
    fixture.page().reload();
    frame.show();

    QTabWidget* tabs = fixture.page().tabs();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        // Forces geometry for the newly current tab without running an event loop.
        frame.layout()->activate();
        QWidget* page = tabs->widget(tab);
        EXPECT_LE(page->minimumSizeHint().height(), page->height())
            << "tab " << tabs->tabText(tab).toStdString() << " is cut off at the bottom";
        EXPECT_LE(page->minimumSizeHint().width(), page->width())
            << "tab " << tabs->tabText(tab).toStdString() << " is cut off at the right";
        for (QWidget* control : page->findChildren<QWidget*>()) {
            // Hidden controls take no room, so they cannot overflow the tab.
            if (!control->isVisibleTo(page)) continue;
            // The control's rectangle in the tab's coordinates must lie wholly inside the tab.
            const QRect box(control->mapTo(page, QPoint(0, 0)), control->size());
            EXPECT_TRUE(page->rect().contains(box))
                << control->metaObject()->className() << " " << control->property("text")
                                                                  .toString()
                                                                  .toStdString();
        }
    }
}

TEST(settings_page_buttons, ok_saves_and_leaves_apply_saves_and_stays)
{
    settings_page fixture;
    QSignalSpy dismissed(&fixture.page(), &morvek::gui::settings_main_widget::dismissed);
    const auto option_file = fixture.game_file("SaveData/OptionInfo.lua");

    // Starting from false makes the first click set `/q1` on and the second one set it back off.
    fixture.config().set_q1(false);
    fixture.page().reload();
    fixture.controls().q1->click();
    fixture.page().apply_button()->click();
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_TRUE(fixture.config().q1());
    // Option file lines end in CR LF.
    EXPECT_NE(fixture.read_file(option_file).find("CmdOnOffList[\"/q1\"] = 1\r\n"),
              std::string::npos);

    fixture.controls().q1->click();
    fixture.page().ok_button()->click();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(fixture.config().q1());
    EXPECT_NE(fixture.read_file(option_file).find("CmdOnOffList[\"/q1\"] = 0\r\n"),
              std::string::npos);
}

TEST(settings_page_files, a_save_that_fails_says_so_and_ok_stays_until_it_was_seen)
{
    settings_page fixture;
    // A directory where `qlnc.dat` belongs makes its save fail with "Is a directory", while
    // `OptionInfo.lua` is still written.
    std::filesystem::create_directories(fixture.game_file("qlnc.dat/inside"));
    QSignalSpy dismissed(&fixture.page(), &morvek::gui::settings_main_widget::dismissed);
    fixture.page().reload();
    EXPECT_TRUE(fixture.page().file_notice()->isHidden());

    // The first failed save keeps the page open and shows the notice.
    fixture.page().ok_button()->click();
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_FALSE(fixture.page().file_notice()->isHidden());
    EXPECT_EQ(fixture.page().file_notice()->text(), QStringLiteral("qlnc.dat could not be saved (Is a directory)."));
    EXPECT_TRUE(std::filesystem::is_regular_file(fixture.game_file("SaveData/OptionInfo.lua")));

    // The same failure on a second OK no longer holds the page.
    fixture.page().ok_button()->click();
    EXPECT_EQ(dismissed.count(), 1) << "the same problem again does not hold the user";

    // With the obstacle gone, Apply saves and the notice hides again.
    std::filesystem::remove_all(fixture.game_file("qlnc.dat"));
    fixture.page().apply_button()->click();
    EXPECT_TRUE(fixture.page().file_notice()->isHidden());
}

TEST(settings_page_files, an_option_file_that_cannot_be_read_is_named_and_left_as_it_is)
{
    // The configuration is not loaded here, so it is read only after the file has lost its read
    // permission.
    settings_page fixture(morvek::test::two_adapters(), settings_page::files_t::not_written);
    const auto option_file = fixture.game_file("SaveData/OptionInfo.lua");
    std::filesystem::create_directories(option_file.parent_path());
    const std::string content = "OptionInfoList[\"Bgm_Volume\"] = 7\r\n";
    std::ofstream(option_file, std::ios::binary) << content;
    // Leaves only write permission, so reading fails.
    std::filesystem::permissions(option_file, std::filesystem::perms::owner_write);
    morvek::test::without_file_privileges unprivileged;
    // A process keeping super-user privileges would read the file anyway, so the test cannot run.
    if (!unprivileged.active()) GTEST_SKIP() << "the super-user's file privileges cannot be set aside here";

    fixture.config().load();
    fixture.page().reload();
    const auto said = QStringLiteral("SaveData/OptionInfo.lua could not be read (Permission denied). It is left as it is.");
    EXPECT_EQ(fixture.page().file_notice()->text(), said);
    EXPECT_FALSE(fixture.page().file_notice()->isHidden());

    // Apply keeps the same notice, and the unreadable file's bytes stay exactly as written.
    fixture.page().apply_button()->click();
    EXPECT_EQ(fixture.page().file_notice()->text(), said);
    // Restores read permission so the content can be compared and the temporary folder removed.
    std::filesystem::permissions(option_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(fixture.read_file(option_file), content);
}

TEST(settings_page_buttons, cancel_leaves_the_configuration_and_the_files_untouched)
{
    settings_page fixture;
    // Saved first, so the snapshot has files and any later write would show.
    fixture.config().save();
    const auto before = snapshot(fixture.temp().root());
    ASSERT_FALSE(before.empty());
    QSignalSpy dismissed(&fixture.page(), &morvek::gui::settings_main_widget::dismissed);

    fixture.page().reload();
    fixture.controls().q1->click();
    fixture.controls().fullscreen->click();
    fixture.controls().bgm_volume_spin->setValue(3);
    fixture.page().cancel_button()->click();

    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(fixture.config().q1());
    EXPECT_TRUE(fixture.config().is_windowed());
    // 64 is what the configuration held before. Cancel drops the 3 set on the spin box.
    EXPECT_EQ(fixture.config().bgm_volume(), 64);
    EXPECT_EQ(snapshot(fixture.temp().root()), before);
}

TEST(settings_page_buttons, apply_writes_the_option_file_and_the_launcher_settings)
{
    settings_page fixture;
    auto& config = fixture.config();
    const auto& c = fixture.controls();
    // The saved device is `DISPLAY2`. Picking index 0 below must replace both values with
    // `DISPLAY1`'s.
    config.set_device_disp(morvek::test::display2_monitor);
    config.set_device_guid(morvek::test::display2_guid);
    fixture.page().reload();

    c.camera->click();                       // on: smooth camera, stored inverted
    c.mouse_freedom->click();                // on: restrict the mouse, stored inverted
    c.bgm_volume_slider->setValue(100);
    c.borderless_fullscreen->click();
    c.graphics_device->setCurrentIndex(0);
    // Only `DISPLAY1`'s fake modes include 1920 x 1080, so the device must be switched before the
    // preset is looked up.
    c.resolution_preset->setCurrentIndex(c.resolution_preset->findText("1920 x 1080"));
    c.sprite_mode->setCurrentIndex(0);
    c.theme_skin->setCurrentIndex(0);        // "Classic theme"
    c.effects_mod->setCurrentIndex(2);
    fixture.page().apply_button()->click();

    const auto options = fixture.read_file(fixture.game_file("SaveData/OptionInfo.lua"));
    for (const char* line : {
             "CmdOnOffList[\"/camera\"] = 1\r\n",
             "OptionInfoList[\"Bgm_Volume\"] = 100\r\n",
             "OptionInfoList[\"BORDERLESS_FULLSCREEN\"] = 1\r\n",
             "OptionInfoList[\"ISFULLSCREENMODE\"] = 0\r\n",
             "OptionInfoList[\"WIDTH\"] = 1920\r\n",
             "OptionInfoList[\"HEIGHT\"] = 1080\r\n",
             "OptionInfoList[\"SPRITEMODE\"] = 0\r\n",
             "OptionInfoList[\"DEVICE_GUID\"] = \"11111111-1234-5678-0102-030405060708\"\r\n",
             "OptionInfoList[\"DEVICE_DISP\"] = \"MONITOR#DISPLAY1\"\r\n",
         }) {
        // Each expected line must appear somewhere in the file; a failure prints the whole file.
        EXPECT_NE(options.find(line), std::string::npos) << "missing " << line << "in\n"
                                                         << options;
    }

    QSettings ini(QString::fromStdString(config.ini_path().string()), QSettings::IniFormat);
    // Mouse freedom was clicked on and is stored inverted, hence false. The skin at index 0 is
    // stored as 1, and the effects index 2 as 2.
    EXPECT_EQ(ini.value("Game/MouseFreedom").toBool(), false);
    EXPECT_EQ(ini.value("Game/Skin").toInt(), 1);
    EXPECT_EQ(ini.value("Game/Effects").toInt(), 2);
}

TEST(settings_page_companion, the_button_asks_for_the_configuration_program_once_per_click)
{
    settings_page fixture;
    fixture.page().reload();
    QSignalSpy requests(&fixture.page(),
                        &morvek::gui::settings_main_widget::request_open_companion_config);
    // The button only emits the request; it must not toggle the companion check box.
    const bool basic = fixture.controls().coai_basic->isChecked();
    fixture.button(QStringLiteral("Open the AI configuration"))->click();
    fixture.button(QStringLiteral("Open the AI configuration"))->click();
    EXPECT_EQ(requests.count(), 2);
    EXPECT_EQ(fixture.controls().coai_basic->isChecked(), basic);
}

// The controls no code binds: disabled, on their fixed entries, before and after a showing.
struct fixed_row {
    const char* name;
    const char* row_label;
    QStringList entries;
    QString current;
};

class settings_fixed_controls : public ::testing::TestWithParam<fixed_row> {};

TEST_P(settings_fixed_controls, stay_disabled_on_their_entry)
{
    const auto& row = GetParam();
    settings_page fixture;
    QWidget* field = fixture.row(QString::fromUtf8(row.row_label));
    ASSERT_NE(field, nullptr);
    QComboBox* box = nullptr;
    // A row can hold several combo boxes, so the box is picked by its exact entries.
    for (auto* candidate : field->findChildren<QComboBox*>()) {
        if (fixture.entries(candidate) == row.entries) box = candidate;
    }
    ASSERT_NE(box, nullptr);
    // Checked as built, then again after a reload and a save, which must leave it disabled on the
    // same entry.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->currentText(), row.current);
        fixture.page().reload();
        fixture.page().save();
    }
}

INSTANTIATE_TEST_SUITE_P(
    table, settings_fixed_controls,
    ::testing::Values(
        fixed_row{"colour_depth", "Resolution:", {"16 BPP", "32 BPP"}, "32 BPP"},
        fixed_row{"speakers",
                  "Speaker type:",
                  {"2 Speakers", "Headphones", "Surround", "4 Speakers"},
                  "2 Speakers"},
        fixed_row{"channels",
                  "Channels:",
                  {"48 channels", "32 channels", "16 channels"},
                  "16 channels"},
        fixed_row{"bit_depth", "Bit depth:", {"16 bit", "8 bit"}, "16 bit"},
        fixed_row{"bitrate", "Bitrate:", {"22k", "11k", "8k"}, "22k"},
        fixed_row{"user_skin", "User skin:", {"<Basic Skin>"}, "<Basic Skin>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(settings_fixed_controls_button, visual_sizing_is_disabled)
{
    settings_page fixture;
    // The fixture's look-up fails the test unless exactly one button has this text.
    auto* button = fixture.button(QStringLiteral("Visual sizing"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(),
              QStringLiteral("<h4>Open a resizable window to visually define the wanted window "
                             "size.</h4>"));
}

// A few tool tips as the user gets them.
TEST(settings_page_tooltips, are_built_from_the_rows)
{
    settings_page fixture;
    const auto& c = fixture.controls();
    EXPECT_EQ(c.bgm_volume_slider->toolTip(),
              QStringLiteral("<h4>Control the BGM volume</h4>\n<p>[&gt;_]: <code>/bv "
                             "&lt;num&gt;</code></p>"));
    EXPECT_EQ(c.effect_volume_slider->toolTip(),
              QStringLiteral("<h4>Control the sound effects volume</h4>\n<p>[&gt;_]: <code>/v "
                             "&lt;num&gt;</code></p>"));
    EXPECT_EQ(c.miss->toolTip(),
              QStringLiteral("<h4>Show the &quot;Miss&quot; animation when an attack doesn't "
                             "connect</h4>\n<p>[&gt;_]: <code>/miss</code></p>"));
    // Two command names are joined with "or"; only that ending is checked.
    EXPECT_TRUE(c.notalkmsg2->toolTip().endsWith(
        QStringLiteral("<p>[&gt;_]: <code>/notalkmsg2</code> or <code>/nm2</code></p>")));
    EXPECT_EQ(c.lock_mouse->toolTip(),
              QStringLiteral("<h4>Lock the party and friends windows</h4>\n<p>When enabled, locks "
                             "the editing functions in the party and friends windows.</p>\n<p>In "
                             "order to change the party settings or manage friends list and "
                             "party, this setting can be toggled with the padlock icon in those "
                             "windows.</p>"));
    EXPECT_TRUE(c.refresh_devices->toolTip().isEmpty());
    EXPECT_TRUE(c.resolution_width->toolTip().isEmpty());

    // The marker of the first row explains itself; the "volume:" labels say nothing.
    QWidget* device_row = fixture.row(QStringLiteral("Graphics device:"));
    ASSERT_NE(device_row, nullptr);
    // The first label in the device row is the marker icon.
    auto* marker = device_row->findChildren<QLabel*>().value(0);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->toolTip(),
              QStringLiteral("This setting cannot be edited within the game client."));
    // Every label reading "volume:" anywhere on the page must have no tool tip.
    for (auto* label : fixture.page().findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("volume:")) {
            EXPECT_TRUE(label->toolTip().isEmpty());
        }
    }
}

TEST(settings_page_initial_state, bound_controls_start_empty_until_the_first_reload)
{
    settings_page fixture;
    const auto& c = fixture.controls();
    // The fixture built the tabs but never reloaded, so the bound controls still hold the widgets'
    // own defaults.
    EXPECT_FALSE(c.windowed->isChecked());
    EXPECT_FALSE(c.coai_basic->isChecked());
    EXPECT_FALSE(c.aura->isChecked());
    EXPECT_EQ(c.theme_skin->currentText(), QStringLiteral("Classic theme"));
    EXPECT_EQ(c.bgm_volume_slider->value(), 0);
    // The adapter source is requested only by a reload, so none has been asked for yet.
    EXPECT_EQ(fixture.scans(), 0) << "no device scan before the page is shown";
    // The box grows to fit long device texts.
    EXPECT_EQ(c.graphics_device->sizeAdjustPolicy(), QComboBox::AdjustToContents);
}

} // namespace
