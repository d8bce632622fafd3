/*
 * Checks the settings page's binding between configuration options and its controls through the
 * settings_page fixture. In these tests reload copies options into controls, save copies controls
 * back, and reject leaves the configuration as it was. Parameterized tables cover each check box
 * (some shown inverted), the companion AI and window-mode radio buttons, the volume slider and
 * spin box pairs, and the enumerated combo boxes. The last tests visit every row of
 * settings_binding::rows(). One proves that each option survives a reload and save after being
 * changed meanwhile. The other proves that each enabled, value-holding control of the page is
 * bound by exactly one row.
 */
#include "settings_fixture.h"

#include "core/src/config/configuration.h"
#include "gui/src/settings/settings_binding.h"

#include <QComboBox>
#include <QButtonGroup>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <set>

namespace {

using morvek::core::configuration;
using morvek::test::settings_page;

// One check-box case: the name used for the generated test, the button's visible text, the
// option's getter and setter, and whether the box shows the negation of the option.
struct binding_row {
    const char* name;
    const char* text;
    // Only where the text alone is not unique.
    const char* row_label;
    bool (configuration::*get)() const;
    void (configuration::*set)(bool);
    // When true, a stored true shows as an unchecked box. The test expects isChecked() to equal
    // value != inverted.
    bool inverted;
};

class settings_binding : public ::testing::TestWithParam<binding_row> {};

// Each case first proves the control reads its option, then proves that a click and save write the
// toggled value back.
TEST_P(settings_binding, reload_shows_the_value_and_save_stores_the_toggled_one)
{
    const auto& row = GetParam();
    // This fixture gets two adapters and unwritten files. install_user_ai enables the user AI box,
    // which is needed for the use_user_ai row because a disabled button ignores clicks.
    settings_page fixture(morvek::test::two_adapters(), settings_page::files_t::not_written);
    fixture.install_user_ai();
    auto& config = fixture.config();
    // row_label tells apart buttons with the same text, such as the two "Enable" boxes labelled
    // "BGM:" and "Sound effects:". A null label passes an empty QString.
    QAbstractButton* box = fixture.button(QString::fromUtf8(row.text),
                                          row.row_label ? QString::fromUtf8(row.row_label)
                                                        : QString());
    ASSERT_NE(box, nullptr);

    // Changing only this option between two showings proves the control reads this option.
    for (const bool value : {true, false}) {
        (config.*row.set)(value);
        fixture.page().reload();
        // For an inverted row, value true expects an unchecked box and value false a checked one.
        EXPECT_EQ(box->isChecked(), value != row.inverted) << "showing value " << value;
    }

    // Reload first so the box starts from the stored value. One click then flips it, so save must
    // store the opposite. This holds for inverted rows too, since flipping the shown state flips
    // the option.
    for (const bool value : {true, false}) {
        (config.*row.set)(value);
        fixture.page().reload();
        box->click();
        fixture.page().save();
        EXPECT_EQ((config.*row.get)(), !value) << "toggled from value " << value;
    }
}

// The last lambda names each instance after row.name, so names must be unique and use only
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    table, settings_binding,
    ::testing::Values(
        binding_row{"alarmnormalwhisper",
                    "Play a sound for whisper messages without 1:1 chat window "
                    "(/alarmnormalwhisper)",
                    nullptr, &configuration::alarmnormalwhisper,
                    &configuration::set_alarmnormalwhisper, false},
        binding_row{"always_on_top", "Always on top", nullptr, &configuration::always_on_top,
                    &configuration::set_always_on_top, false},
        binding_row{"aura", "Show max-level main aura (/aura)", nullptr, &configuration::aura,
                    &configuration::set_aura, false},
        binding_row{"aura2_inverted", "Show max-level aura spirits (/aura2)", nullptr,
                    &configuration::aura2, &configuration::set_aura2, true},
        binding_row{"auto_open_1to1_window", "Open 1:1 chats in separate windows", nullptr,
                    &configuration::auto_open_1to1_window,
                    &configuration::set_auto_open_1to1_window, false},
        binding_row{"auto_open_1to1_window_friend",
                    "Open 1:1 chats with friends in separate windows", nullptr,
                    &configuration::auto_open_1to1_window_friend,
                    &configuration::set_auto_open_1to1_window_friend, false},
        binding_row{"ballooncorners", "Make message balloons actually round (/ballooncorners)",
                    nullptr, &configuration::ballooncorners, &configuration::set_ballooncorners,
                    false},
        binding_row{"bgm", "Enable", "BGM:", &configuration::bgm, &configuration::set_bgm, false},
        binding_row{"bgmbg", "Mute when the client is in background (/bgmbg)", nullptr,
                    &configuration::bgmbg, &configuration::set_bgmbg, false},
        binding_row{"lock_item_drop_from_item_wnd",
                    "Prevent accidental drop of items to the ground when the equip window is open",
                    nullptr, &configuration::lock_item_drop_from_item_wnd,
                    &configuration::set_lock_item_drop_from_item_wnd, false},
        binding_row{"camera_inverted", "Enable smooth camera motion (/camera)", nullptr,
                    &configuration::camera, &configuration::set_camera, true},
        binding_row{"compare_equip", "Compare item info with the currently worn equipment",
                    nullptr, &configuration::compare_equip, &configuration::set_compare_equip,
                    false},
        binding_row{"cpubg", "Reduce CPU usage when the client is in background (/cpubg)", nullptr,
                    &configuration::cpubg, &configuration::set_cpubg, false},
        binding_row{"use_user_ai", "Replace builtin Advanced AI with User AI", nullptr,
                    &configuration::use_user_ai, &configuration::set_use_user_ai, false},
        binding_row{"effbg", "Mute when the client is in background (/effbg)", nullptr,
                    &configuration::effbg, &configuration::set_effbg, false},
        binding_row{"effect", "Enable visual effects (/effect)", nullptr, &configuration::effect,
                    &configuration::set_effect, false},
        binding_row{"fog", "Enable distance fog effect (/fog)", nullptr, &configuration::fog,
                    &configuration::set_fog, false},
        binding_row{"fpsboost", "Improve frame rate in busy environments (/fpsboost)", nullptr,
                    &configuration::fpsboost, &configuration::set_fpsboost, false},
        binding_row{"hideuseindicator_inverted", "Show item usage indicators (/hideuseindicator)",
                    nullptr, &configuration::hideuseindicator,
                    &configuration::set_hideuseindicator, true},
        binding_row{"improvebattlemode",
                    "Automatically return to battlemode after sending a chat message "
                    "(/improvebattlemode)",
                    nullptr, &configuration::improvebattlemode,
                    &configuration::set_improvebattlemode, false},
        binding_row{"itemsnap", "to items on the ground (/itemsnap)", nullptr,
                    &configuration::itemsnap, &configuration::set_itemsnap, false},
        binding_row{"lightmap", "Enable shadows (/lightmap)", nullptr, &configuration::lightmap,
                    &configuration::set_lightmap, false},
        binding_row{"lock_mouse", "Lock the party and friends windows", nullptr,
                    &configuration::lock_mouse, &configuration::set_lock_mouse, false},
        binding_row{"loginout",
                    "Show guildsmen's and friends' login and logout events (/loginout)", nullptr,
                    &configuration::loginout, &configuration::set_loginout, false},
        binding_row{"mineffect2", "Simplify additional effects (/mineffect2)", nullptr,
                    &configuration::mineffect2, &configuration::set_mineffect2, false},
        binding_row{"miss", "Show the \"Miss\" animation (/miss)", nullptr, &configuration::miss,
                    &configuration::set_miss, false},
        binding_row{"monsterhp", "Show monster HP bars (/monsterhp)", nullptr,
                    &configuration::monsterhp, &configuration::set_monsterhp, false},
        binding_row{"mouse_freedom_inverted",
                    "Restrict mouse movement to the client window (disable mousefreedom)", nullptr,
                    &configuration::mouse_freedom, &configuration::set_mouse_freedom, true},
        binding_row{"noctrl", "Enable continuous attack without pressing Ctrl (/noctrl)", nullptr,
                    &configuration::noctrl, &configuration::set_noctrl, false},
        binding_row{"noshift",
                    "Allow targeting any allied and enemy units without holding Shift (/noshift)",
                    nullptr, &configuration::noshift, &configuration::set_noshift, false},
        binding_row{"notalkmsg", "Hide chat messages from the chat window (/notalkmsg)", nullptr,
                    &configuration::notalkmsg, &configuration::set_notalkmsg, false},
        binding_row{"notalkmsg2", "Hide all chat messages (/notalkmsg2)", nullptr,
                    &configuration::notalkmsg2, &configuration::set_notalkmsg2, false},
        binding_row{"notrade", "Block trade requests (/notrade)", nullptr, &configuration::notrade,
                    &configuration::set_notrade, false},
        binding_row{"play_sound_open_1to1_window", "Play a sound when an 1:1 chat window opens",
                    nullptr, &configuration::play_sound_open_1to1_window,
                    &configuration::set_play_sound_open_1to1_window, false},
        binding_row{"q1", "Bind the mouse right button to the 1-9 skill hotkey (/quickspell)",
                    nullptr, &configuration::q1, &configuration::set_q1, false},
        binding_row{"q2",
                    "Bind the mouse wheel up and down to the 1-7 and 1-8 skill hotkeys "
                    "(/quickspell2)",
                    nullptr, &configuration::q2, &configuration::set_q2, false},
        binding_row{"quake_inverted", "Enable ground shaking effect (/quake)", nullptr,
                    &configuration::quake, &configuration::set_quake, true},
        binding_row{"quickcast",
                    "Automatically target skills at the current pointer position when casting "
                    "them through a hotkey (/quickcast)",
                    nullptr, &configuration::quickcast, &configuration::set_quickcast, false},
        binding_row{"rclick_inverted", "Enable right-click menu on monsters (/rclick)", nullptr,
                    &configuration::rclick, &configuration::set_rclick, true},
        binding_row{"shopping",
                    "Open shops with a single click and close them with a right click (/shopping)",
                    nullptr, &configuration::shopping, &configuration::set_shopping, false},
        binding_row{"show_skill_descript", "Show description tooltips in the skill list", nullptr,
                    &configuration::show_skill_descript, &configuration::set_show_skill_descript,
                    false},
        binding_row{"showname",
                    "Display character names with reduced information and thick font "
                    "(/showname)",
                    nullptr, &configuration::showname, &configuration::set_showname, false},
        binding_row{"simplicity_skill_list_inverted", "Show skill list as a tree", nullptr,
                    &configuration::simplicity_skill_list,
                    &configuration::set_simplicity_skill_list, true},
        binding_row{"skillfail", "Display a message when a skill fails (/skillfail)", nullptr,
                    &configuration::skillfail, &configuration::set_skillfail, false},
        binding_row{"skillsnap", "to skill targets (/skillsnap)", nullptr,
                    &configuration::skillsnap, &configuration::set_skillsnap, false},
        binding_row{"smartprocessing",
                    "Enable smart processing of skills for movement and range checks "
                    "(/smartprocessing)",
                    nullptr, &configuration::smartprocessing, &configuration::set_smartprocessing,
                    false},
        binding_row{"snap", "to monsters (/snap)", nullptr, &configuration::snap,
                    &configuration::set_snap, false},
        binding_row{"sound", "Enable", "Sound effects:", &configuration::sound,
                    &configuration::set_sound, false},
        binding_row{"stateinfo", "Show description tooltip of the status icons (/stateinfo)",
                    nullptr, &configuration::stateinfo, &configuration::set_stateinfo, false},
        binding_row{"window", "Snap/dock in-game windows to each others (/window)", nullptr,
                    &configuration::window, &configuration::set_window, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The companion AI buttons from both starting states.
struct companion_row {
    // Test name, the coai value stored before reload, the text of the button to click, and the
    // coai value expected after save.
    const char* name;
    bool stored;
    const char* choose;
    bool saved;
};

// Covers all four pairs of starting state and chosen button.
class settings_companion : public ::testing::TestWithParam<companion_row> {};

TEST_P(settings_companion, shows_one_button_and_saves_the_chosen_one)
{
    const auto& row = GetParam();
    settings_page fixture;
    const auto& c = fixture.controls();
    fixture.config().set_coai(row.stored);
    fixture.page().reload();
    // A stored true checks the advanced button and a stored false the basic one.
    EXPECT_EQ(c.coai_advanced->isChecked(), row.stored);
    EXPECT_EQ(c.coai_basic->isChecked(), !row.stored);

    // Recorded so the test can show that choosing a companion button leaves the user AI box alone.
    const bool user_ai = c.use_user_ai->isChecked();
    fixture.button(QString::fromUtf8(row.choose))->click();
    // After any click exactly one of the two buttons is checked, so they are exclusive.
    EXPECT_NE(c.coai_advanced->isChecked(), c.coai_basic->isChecked());
    EXPECT_EQ(c.use_user_ai->isChecked(), user_ai) << "the user-AI box is no part of the group";
    fixture.page().save();
    // The saved value follows the clicked button, whatever was stored before.
    EXPECT_EQ(fixture.config().coai(), row.saved);
}

INSTANTIATE_TEST_SUITE_P(
    table, settings_companion,
    ::testing::Values(companion_row{"basic_to_basic", false, "Basic AI (/coai off)", false},
                      companion_row{"basic_to_advanced", false, "Advanced AI (/coai on)", true},
                      companion_row{"advanced_to_basic", true, "Basic AI (/coai off)", false},
                      companion_row{"advanced_to_advanced", true, "Advanced AI (/coai on)", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a user AI the box is disabled, but reload still shows the stored value and save writes
// it back unchanged. After install_user_ai, the next reload enables it, so the enabled state is
// decided on each reload.
TEST(settings_binding_user_ai, is_disabled_without_a_user_ai_but_keeps_and_saves_its_state)
{
    settings_page fixture;
    // data() yields the raw pointer held by the QPointer.
    auto* box = fixture.controls().use_user_ai.data();
    fixture.config().set_use_user_ai(true);
    fixture.page().reload();
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    fixture.page().save();
    EXPECT_TRUE(fixture.config().use_user_ai());

    fixture.install_user_ai();
    fixture.page().reload();
    EXPECT_TRUE(box->isEnabled());
}

// Test name, the volume's getter and setter, and pointers to the QPointer members of
// settings_controls that hold the slider and spin box. This lets one test body cover both volume
// pairs.
struct volume_row {
    const char* name;
    int (configuration::*get)() const;
    void (configuration::*set)(std::int32_t);
    QPointer<QSlider> morvek::gui::settings_controls::*slider;
    QPointer<QSpinBox> morvek::gui::settings_controls::*spin;
};

class settings_volume : public ::testing::TestWithParam<volume_row> {};

TEST_P(settings_volume, slider_and_spin_box_agree_and_the_spin_box_is_saved)
{
    const auto& row = GetParam();
    settings_page fixture;
    QSlider* slider = fixture.controls().*row.slider;
    QSpinBox* spin = fixture.controls().*row.spin;
    // Both controls share the range 0 to 127, which the clamping checks below rely on.
    EXPECT_EQ(slider->maximum(), 127);
    EXPECT_EQ(spin->maximum(), 127);

    (fixture.config().*row.set)(33);
    fixture.page().reload();
    EXPECT_EQ(slider->value(), 33);
    EXPECT_EQ(spin->value(), 33);

    // Moving either control moves the other, so they are linked both ways.
    slider->setValue(100);
    EXPECT_EQ(spin->value(), 100);
    spin->setValue(120);
    EXPECT_EQ(slider->value(), 120);
    // QSpinBox::setValue clamps to its range, so 500 becomes 127, and the slider follows.
    spin->setValue(500);
    EXPECT_EQ(spin->value(), 127) << "the range holds a typed value";
    EXPECT_EQ(slider->value(), 127);

    fixture.page().save();
    // Save stores the spin box's value, here the clamped 127.
    EXPECT_EQ((fixture.config().*row.get)(), 127);

    // A value beyond the range in the files shows clamped and is saved clamped.
    (fixture.config().*row.set)(500);
    fixture.page().reload();
    EXPECT_EQ(spin->value(), 127);
    (fixture.config().*row.set)(-4);
    fixture.page().reload();
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(spin->value(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    table, settings_volume,
    ::testing::Values(volume_row{"bgm", &configuration::bgm_volume, &configuration::set_bgm_volume,
                                 &morvek::gui::settings_controls::bgm_volume_slider,
                                 &morvek::gui::settings_controls::bgm_volume_spin},
                      volume_row{"effect", &configuration::effect_volume,
                                 &configuration::set_effect_volume,
                                 &morvek::gui::settings_controls::effect_volume_slider,
                                 &morvek::gui::settings_controls::effect_volume_spin}),
    [](const auto& info) { return std::string(info.param.name); });

// The window-mode buttons from every starting state.
struct window_mode_row {
    // Test name, the mode stored before reload, the text of the button to click, and the mode
    // expected after save. Modes are coded 0 windowed, 1 classic fullscreen and 2 borderless, as
    // window_mode and store_window_mode map them.
    const char* name;
    int stored;
    const char* choose;
    int saved;
};

class settings_window_mode : public ::testing::TestWithParam<window_mode_row> {};

// Classic fullscreen is checked first, so if both fullscreen flags were set the result would be 1.
int window_mode(const configuration& config)
{
    return config.is_fullscreen() ? 1 : config.is_borderless_fullscreen() ? 2 : 0;
}

// Any mode other than 1 or 2, including out-of-range numbers, stores windowed.
void store_window_mode(configuration& config, int mode)
{
    if (mode == 1)
        config.set_fullscreen();
    else if (mode == 2)
        config.set_borderless_fullscreen();
    else
        config.set_windowed();
}

TEST_P(settings_window_mode, shows_one_button_and_saves_the_chosen_mode)
{
    const auto& row = GetParam();
    settings_page fixture;
    const auto& c = fixture.controls();
    store_window_mode(fixture.config(), row.stored);
    fixture.page().reload();
    // The array order matches the mode codes, so buttons[mode] is the button of that mode.
    const std::array<QRadioButton*, 3> buttons{c.windowed, c.fullscreen, c.borderless_fullscreen};
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ(buttons[mode]->isChecked(), mode == row.stored) << "button of mode " << mode;

    fixture.button(QString::fromUtf8(row.choose))->click();
    // After the click exactly one button of the three is checked.
    EXPECT_EQ(std::ranges::count_if(buttons, [](auto* b) { return b->isChecked(); }), 1);
    fixture.page().save();
    // All nine cases together show that the saved mode follows the clicked button alone.
    EXPECT_EQ(window_mode(fixture.config()), row.saved);
}

INSTANTIATE_TEST_SUITE_P(
    table, settings_window_mode,
    ::testing::Values(window_mode_row{"windowed_to_windowed", 0, "Windowed", 0},
                      window_mode_row{"windowed_to_classic", 0, "Classic fullscreen", 1},
                      window_mode_row{"windowed_to_borderless", 0, "Borderless fullscreen", 2},
                      window_mode_row{"classic_to_windowed", 1, "Windowed", 0},
                      window_mode_row{"classic_to_classic", 1, "Classic fullscreen", 1},
                      window_mode_row{"classic_to_borderless", 1, "Borderless fullscreen", 2},
                      window_mode_row{"borderless_to_windowed", 2, "Windowed", 0},
                      window_mode_row{"borderless_to_classic", 2, "Classic fullscreen", 1},
                      window_mode_row{"borderless_to_borderless", 2, "Borderless fullscreen", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// With exclusivity turned off, all three buttons can be checked at once, which the page never
// allows on its own.
TEST(settings_window_mode_save, borderless_wins_and_no_fullscreen_button_means_windowed)
{
    settings_page fixture;
    const auto& c = fixture.controls();
    fixture.page().reload();
    // Outside a button group nothing keeps the buttons exclusive; save reads them in its own order.
    c.borderless_fullscreen->group()->setExclusive(false);
    // Borderless is checked first and windowed last, so the order of checking does not decide the
    // outcome.
    c.borderless_fullscreen->setChecked(true);
    c.fullscreen->setChecked(true);
    c.windowed->setChecked(true);
    fixture.page().save();
    EXPECT_TRUE(fixture.config().is_borderless_fullscreen());

    // With no button checked, save falls back to windowed.
    c.borderless_fullscreen->setChecked(false);
    c.fullscreen->setChecked(false);
    c.windowed->setChecked(false);
    fixture.page().save();
    EXPECT_TRUE(fixture.config().is_windowed());
}

// Every entry of the enumerated combo boxes shows its value and stores it.
struct combo_row {
    // Test name, the member holding the combo box, its expected entry texts in order, converters
    // between the option and an int, and the value of each entry.
    const char* name;
    QPointer<QComboBox> morvek::gui::settings_controls::*box;
    QStringList entries;
    // Sets the configuration to the value of entry i; reads the configuration's value as an int.
    void (*store)(configuration&, int);
    int (*load)(const configuration&);
    // values[i] is the int that entry i stands for. For example, theme_skin lists {1, 0}, so entry
    // 0 is value 1.
    std::vector<int> values;
};

// Wraps an enum setter as a plain function taking int, so rows with different enum types fit one
// struct.
template <typename Enum, void (configuration::*Set)(Enum)>
void store_enum(configuration& config, int value)
{
    (config.*Set)(static_cast<Enum>(value));
}

// Reads an enum getter as an int for comparison with values.
template <typename Enum, Enum (configuration::*Get)() const>
int load_enum(const configuration& config)
{
    return static_cast<int>((config.*Get)());
}

class settings_enum_combo : public ::testing::TestWithParam<combo_row> {};

TEST_P(settings_enum_combo, shows_and_stores_every_entry)
{
    const auto& row = GetParam();
    settings_page fixture;
    QComboBox* box = fixture.controls().*row.box;
    // The combo box lists exactly the expected texts in order.
    EXPECT_EQ(fixture.entries(box), row.entries);

    // Each stored value must select the entry at its own index.
    for (std::size_t i = 0; i < row.values.size(); ++i) {
        row.store(fixture.config(), row.values[i]);
        fixture.page().reload();
        EXPECT_EQ(box->currentIndex(), static_cast<int>(i)) << "value " << row.values[i];
    }
    for (std::size_t i = 0; i < row.values.size(); ++i) {
        // Start from another value, so each save has something to change.
        row.store(fixture.config(), row.values[(i + 1) % row.values.size()]);
        fixture.page().reload();
        // Selecting the entry and saving must store that entry's value, not its index, which
        // matters for theme_skin.
        box->setCurrentIndex(static_cast<int>(i));
        fixture.page().save();
        EXPECT_EQ(row.load(fixture.config()), row.values[i]) << "entry " << i;
    }
}

using cfg = configuration;

INSTANTIATE_TEST_SUITE_P(
    table, settings_enum_combo,
    ::testing::Values(
        combo_row{"sprite_mode",
                  &morvek::gui::settings_controls::sprite_mode,
                  {"Low", "Medium", "High"},
                  store_enum<cfg::spritemode_t, &cfg::set_sprite_mode>,
                  load_enum<cfg::spritemode_t, &cfg::sprite_mode>,
                  {0, 1, 2}},
        combo_row{"texture_mode",
                  &morvek::gui::settings_controls::texture_mode,
                  {"Low", "Medium", "High"},
                  store_enum<cfg::texturemode_t, &cfg::set_texture_mode>,
                  load_enum<cfg::texturemode_t, &cfg::texture_mode>,
                  {0, 1, 2}},
        combo_row{"effects_mod",
                  &morvek::gui::settings_controls::effects_mod,
                  {"Normal effects", "Reduced visual effects opacity",
                   "Reduced sounds and visual effects opacity"},
                  store_enum<cfg::effects_mod_t, &cfg::set_effects_mod>,
                  load_enum<cfg::effects_mod_t, &cfg::effects_mod>,
                  {0, 1, 2}},
        combo_row{"sound_mode",
                  &morvek::gui::settings_controls::sound_mode,
                  {"No sound", "Use 2D sound", "Use 3D sound"},
                  store_enum<cfg::soundmode_t, &cfg::set_sound_mode>,
                  load_enum<cfg::soundmode_t, &cfg::sound_mode>,
                  {0, 1, 2}},
        // Listed classic first although classic is 1.
        combo_row{"theme_skin",
                  &morvek::gui::settings_controls::theme_skin,
                  {"Classic theme", "Quilmar Online theme"},
                  store_enum<cfg::theme_skin_t, &cfg::set_theme_skin>,
                  load_enum<cfg::theme_skin_t, &cfg::theme_skin>,
                  {1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Save takes the stored value from the selected entry's item data. Entry 0 normally stands for
// low, but data 1 makes save store medium.
TEST(settings_enum_combo_data, entries_of_another_type_are_converted_or_give_zero)
{
    settings_page fixture;
    auto* sprites = fixture.controls().sprite_mode.data();
    fixture.page().reload();
    sprites->setItemData(0, 1);
    sprites->setCurrentIndex(0);
    fixture.page().save();
    EXPECT_EQ(fixture.config().sprite_mode(), cfg::spritemode_t::medium) << "an int converts";

    // The entry stays selected. Data that does not convert to a number makes save store 0, which
    // is low.
    sprites->setItemData(0, QStringLiteral("not a number"));
    fixture.page().save();
    EXPECT_EQ(fixture.config().sprite_mode(), cfg::spritemode_t::low) << "no conversion gives 0";
}

// Reject leaves the configuration unchanged after edits, and the next reload discards those edits
// from the controls.
TEST(settings_reload, overwrites_edits_left_by_cancel)
{
    settings_page fixture;
    fixture.config().set_q1(false);
    fixture.config().set_bgm_volume(40);
    fixture.page().reload();
    fixture.controls().q1->click();
    fixture.controls().bgm_volume_spin->setValue(90);
    // Rejecting writes neither the clicked box nor the typed volume.
    fixture.page().reject();
    EXPECT_FALSE(fixture.config().q1());
    EXPECT_EQ(fixture.config().bgm_volume(), 40);

    fixture.page().reload();
    // Reload must overwrite the leftover edits with the stored values, false and 40.
    EXPECT_FALSE(fixture.controls().q1->isChecked());
    EXPECT_EQ(fixture.controls().bgm_volume_spin->value(), 40);
}

// ---- the binding table as a whole

namespace binding = morvek::gui::settings_binding;
using morvek::gui::settings_controls;

// Sets a row's option to its value of a round; the values of two rounds that follow each other
// differ in every option.
class round_values {
public:
    // Holds the configuration and controls by reference and applies one round's values to
    // whichever row kind it visits.
    round_values(configuration& config, const settings_controls& controls, int round)
        : config_(config), controls_(controls), round_(round)
    {
    }

    // Toggles store true on odd rounds and false on even ones. A row without a setter is skipped.
    template <typename Button>
    void operator()(const binding::toggle<Button>& row) const
    {
        // A button that only shows its option leaves it to the other button of its pair.
        if (row.set) (config_.*row.set)(round_ % 2 == 1);
    }
    // Rounds 0, 1 and 2 give 10, 50 and 90, and round 3 gives 10 again. Neighbouring rounds always
    // differ and stay inside the 0 to 127 range.
    void operator()(const binding::volume& row) const { (config_.*row.set)(10 + 40 * (round_ % 3)); }
    // Takes the enum value from the item data of entry round % count. With two entries, rounds 0,
    // 1, 2 and 3 pick entries 0, 1, 0 and 1. The combo box must not be empty.
    template <typename Enum>
    void operator()(const binding::entry<Enum>& row) const
    {
        const QComboBox* box = controls_.*row.control;
        (config_.*row.set)(box->itemData(round_ % box->count()).template value<Enum>());
    }
    // Picks button round % 3 and calls its choose method. The row must have at least three
    // buttons.
    void operator()(const binding::choice& row) const
    {
        (config_.*row.buttons[static_cast<std::size_t>(round_ % 3)].choose)();
    }
    // Alternates between the first two adapters. at() throws if the scan found fewer than two.
    void operator()(const binding::device&) const
    {
        const auto& adapter = controls_.adapters.at(static_cast<std::size_t>(round_ % 2));
        config_.set_device_disp(adapter.monitor_id);
        config_.set_device_guid(adapter.guid);
    }
    void operator()(const binding::resolution&) const
    {
        // A preset of each adapter, and a size of neither.
        const std::array sizes{QSize(800, 600), QSize(1333, 777), QSize(1920, 1080)};
        // Rounds 0, 1 and 2 pick the three sizes in turn, so neighbouring rounds differ.
        config_.set_resolution(sizes[static_cast<std::size_t>(round_ % 3)]);
    }

private:
    configuration& config_;
    const settings_controls& controls_;
    int round_;
};

// What a row's option holds, named after its control for the failure message.
class held_value {
public:
    // Holds references only, so it reports the configuration as it stands at the time of the
    // visit.
    held_value(const configuration& config, const settings_controls& controls)
        : config_(config), controls_(controls)
    {
    }

    // A toggle reports its button text and the raw option, without inversion.
    template <typename Button>
    std::string operator()(const binding::toggle<Button>& row) const
    {
        return named(controls_.*row.control, (config_.*row.get)() ? "true" : "false");
    }
    std::string operator()(const binding::volume& row) const
    {
        return "volume " + std::to_string((config_.*row.get)());
    }
    // A list is named after its first entry text and reports the enum as an int.
    template <typename Enum>
    std::string operator()(const binding::entry<Enum>& row) const
    {
        return "list of " + (controls_.*row.control)->itemText(0).toStdString() + ": "
               + std::to_string(static_cast<int>((config_.*row.get)()));
    }
    // Joins the texts of every button whose option holds, so a state with none or several set also
    // shows in the string.
    std::string operator()(const binding::choice& row) const
    {
        std::string checked;
        for (const auto& button : row.buttons) {
            if ((config_.*button.is)()) checked += (controls_.*button.control)->text().toStdString();
        }
        return "one of: " + checked;
    }
    // Missing device values show as "-".
    std::string operator()(const binding::device&) const
    {
        return "device " + config_.device_disp().value_or("-") + " " + config_.device_guid().value_or("-");
    }
    std::string operator()(const binding::resolution&) const
    {
        const QSize size = config_.resolution();
        return "size " + std::to_string(size.width()) + "x" + std::to_string(size.height());
    }

private:
    // The control must be non-null.
    static std::string named(const QAbstractButton* control, const char* value)
    {
        return control->text().toStdString() + ": " + value;
    }

    const configuration& config_;
    const settings_controls& controls_;
};

// Gives one string per row, in the order of rows(), so two calls can be compared index by index.
std::vector<std::string> held_values(const configuration& config, const settings_controls& controls)
{
    std::vector<std::string> values;
    for (const auto& row : binding::rows()) values.push_back(std::visit(held_value(config, controls), row));
    return values;
}

// Sets every row to one round's value, reloads, then moves every option to the next round's value.
// Save must restore exactly what reload put in the controls.
TEST(settings_binding_table, every_row_shows_its_option_and_stores_it_back)
{
    settings_page fixture(morvek::test::two_adapters(), settings_page::files_t::not_written);
    auto& config = fixture.config();
    const auto& controls = fixture.controls();
    // The device rows name adapters of the scan.
    fixture.page().reload();
    // Both device rounds need two adapters in controls.adapters, which the first reload fills.
    ASSERT_EQ(controls.adapters.size(), 2u);

    // Three rounds let every cycle of two or three values appear both as the shown value and as
    // the one that save overwrites.
    for (int round = 0; round < 3; ++round) {
        for (const auto& row : binding::rows()) std::visit(round_values(config, controls, round), row);
        const auto shown = held_values(config, controls);
        // Reload copies the recorded values into the controls.
        fixture.page().reload();

        // Every option moves on; only what the controls show can bring it back.
        for (const auto& row : binding::rows()) std::visit(round_values(config, controls, round + 1), row);
        // For example, a toggle shown false in round 0 is set true for round 1, and save must
        // bring it back to false.
        fixture.page().save();

        const auto stored = held_values(config, controls);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // A failure names the row's index and its expected and found values.
            EXPECT_EQ(stored[i], shown[i]) << "round " << round << ", row " << i;
        }
    }
}

// Gives failure messages something readable: a button's text, a combo box's first entry, or
// otherwise the class name.
std::string control_text(const QWidget* control)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text().toStdString();
    if (const auto* box = qobject_cast<const QComboBox*>(control)) return "list of " + box->itemText(0).toStdString();
    return control->metaObject()->className();
}

// The controls a row binds.
struct bound_controls {
    // Held by reference, so the visitor lives only within one visit.
    const settings_controls& controls;

    template <typename Button>
    std::vector<const QWidget*> operator()(const binding::toggle<Button>& row) const
    {
        // A toggle binds its single button.
        return {controls.*row.control};
    }
    std::vector<const QWidget*> operator()(const binding::volume& row) const
    {
        // A volume binds both its slider and its spin box, so each is counted once.
        return {controls.*row.slider, controls.*row.spin};
    }
    template <typename Enum>
    std::vector<const QWidget*> operator()(const binding::entry<Enum>& row) const
    {
        return {controls.*row.control};
    }
    // A choice binds every one of its buttons.
    std::vector<const QWidget*> operator()(const binding::choice& row) const
    {
        std::vector<const QWidget*> buttons;
        for (const auto& button : row.buttons) buttons.push_back(controls.*button.control);
        return buttons;
    }
    // The device row binds only the graphics device list.
    std::vector<const QWidget*> operator()(const binding::device&) const { return {controls.graphics_device}; }
    std::vector<const QWidget*> operator()(const binding::resolution& row) const
    {
        // The resolution binds its width and height spin boxes.
        return {controls.*row.width, controls.*row.height};
    }
};

// A control added to a tab without its row would show a value that nothing reads or saves.
TEST(settings_binding_table, binds_every_control_the_user_can_change_once)
{
    settings_page fixture;
    // Installing a user AI enables the user AI box, so it counts as editable.
    fixture.install_user_ai();
    fixture.page().reload();
    const auto& controls = fixture.controls();

    // A multiset keeps duplicates, so a control bound by two rows counts twice and fails the
    // check.
    std::multiset<const QWidget*> bound;
    for (const auto& row : binding::rows()) {
        for (const QWidget* control : std::visit(bound_controls{controls}, row)) bound.insert(control);
    }
    // The presets only fill in the size, which the spin boxes hold.
    std::set<const QWidget*> editable;
    // findChildren walks every descendant of the page, not just direct children.
    for (const QWidget* control : fixture.page().findChildren<QWidget*>()) {
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        // Checkable buttons, sliders, spin boxes and combo boxes hold a value, while push buttons
        // do not.
        const bool holds_a_value = (button && button->isCheckable()) || qobject_cast<const QSlider*>(control)
                                   || qobject_cast<const QSpinBox*>(control) || qobject_cast<const QComboBox*>(control);
        // Disabled controls are left out, so a row binding a control that stays disabled here
        // fails the reverse check.
        if (holds_a_value && control->isEnabled() && control != controls.resolution_preset) editable.insert(control);
    }

    // Each editable control must be bound exactly once, neither missing nor doubled.
    for (const QWidget* control : editable) {
        EXPECT_EQ(bound.count(control), 1u) << "rows binding " << control_text(control);
    }
    // Each bound control must be an enabled, value-holding child of the page.
    for (const QWidget* control : bound) {
        EXPECT_TRUE(editable.contains(control)) << control_text(control) << " is no control the user can change";
    }
    // Neither side is empty: the four tabs hold this many.
    EXPECT_EQ(editable.size(), 67u);
}

} // namespace
