/*
 * Builds the Graphics tab of the settings page. Each control is created with its tool tip, and the
 * ones other members need are stored in the settings_controls object reached through controls_;
 * settings_form lays them out row by row. Signal connections tie the tab to other members.
 * Changing the graphics device reruns fill_resolutions, and Refresh reruns fill_graphics_devices.
 * Choosing a preset runs apply_resolution, and editing the width or height runs
 * mark_custom_resolution. The device and resolution boxes get no entries here. The quality and
 * effects boxes get fixed entries that carry configuration enum values as item data.
 */
#include "gui/src/settings/settings_main_widget.h"

#include "core/src/config/configuration.h"
#include "gui/src/settings/settings_builders.h"
#include "gui/src/settings/settings_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace morvek::gui {

namespace {

using config = core::configuration;

template <typename Enum>
void add_entry(QComboBox* box, const QString& text, Enum value)
{
    // The enum travels as item data, so reading code can take it back with
    // currentData().value<Enum>() whatever the item's text or position.
    box->addItem(text, QVariant::fromValue(value));
}

QRadioButton* make_radio_button(const QString& text, const QString& tooltip)
{
    // Created without a parent, like the boxes from make_check_box; the button group and layout
    // below give it its place.
    auto* button = new QRadioButton(text);
    button->setToolTip(tooltip);
    return button;
}

// Shared by the sprite and texture quality tool tips, which then add one sentence of their own
// each.
const QString quality_paragraph = QStringLiteral(
    "Lower levels marginally reduce memory usage, but modern computers are unlikely to require "
    "this.");

} // namespace

std::unique_ptr<QWidget> settings_main_widget::build_graphics_tab()
{
    settings_form form;
    // controls_ must already point at a settings_controls object; every pointer stored through c
    // below refers to a widget whose Qt owner is the returned page.
    settings_controls& c = *controls_;

    // Graphics device.
    c.graphics_device = new QComboBox;
    c.graphics_device->setToolTip(settings_tooltip(
        QStringLiteral("Select a graphics device and display to primarily use"),
        {QStringLiteral("The game can still run on any display, but it'll match the refresh rate "
                        "of the selected display.")}));
    // The box grows to its longest entry, so long adapter and monitor descriptions are not cut
    // off.
    c.graphics_device->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each change of the chosen device rebuilds the resolution presets, because the modes on offer
    // belong to one adapter and display. The this context disconnects the lambda when the settings
    // widget is destroyed.
    connect(c.graphics_device, &QComboBox::currentIndexChanged, this,
            [this] { fill_resolutions(); });
    c.refresh_devices = new QPushButton(QStringLiteral("Refresh"));
    // Refresh lets the user enumerate devices again, for example after connecting a display,
    // without reopening the settings.
    connect(c.refresh_devices, &QPushButton::clicked, this, [this] { fill_graphics_devices(); });
    // The row starts with the icon from make_no_game_setting_icon, like the other rows that have
    // one here.
    form.add_row(QStringLiteral("Graphics device:"),
                 {make_no_game_setting_icon(), c.graphics_device, c.refresh_devices}, true);

    // Window mode.
    c.windowed = make_radio_button(
        QStringLiteral("Windowed"),
        settings_tooltip(QStringLiteral("Run the game in a normal window"),
                         {QStringLiteral("The window size can be configured below."),
                          QStringLiteral("This is the most compatible and safest setting")}));
    c.borderless_fullscreen = make_radio_button(
        QStringLiteral("Borderless fullscreen"),
        settings_tooltip(
            QStringLiteral("Remove any borders from the game client window and lock its position"),
            {QStringLiteral("The window size is automatically chosen to cover all the screen "
                            "except the task bar."),
             QStringLiteral("This allows mostly full screen gameplay, without limiting the use of "
                            "[Alt] + [Tab].")}));
    c.fullscreen = make_radio_button(
        QStringLiteral("Classic fullscreen"),
        settings_tooltip(
            QStringLiteral("Run the game in full screen exclusive mode"),
            {QStringLiteral("This will change the desktop resolution to match the values chosen "
                            "below."),
             QStringLiteral("Exclusive full screen mode may give better performance, but may be "
                            "poorly supported by some GPU drivers and Windows versions.")}));
    // The group is parented to the settings widget rather than the page. Being exclusive by
    // default, it lets at most one of the three window modes be checked.
    auto* window_modes = new QButtonGroup(this);
    window_modes->addButton(c.windowed);
    window_modes->addButton(c.borderless_fullscreen);
    window_modes->addButton(c.fullscreen);
    form.add_row(QStringLiteral("Window mode:"),
                 {make_no_game_setting_icon(), c.windowed, c.borderless_fullscreen, c.fullscreen},
                 true);

    // Resolution.
    c.resolution_preset = new QComboBox;
    c.resolution_preset->setToolTip(
        settings_tooltip(QStringLiteral("Choose the window size and bit depth"),
                         {QStringLiteral("Select a preset or arbitrarily choose your own values.")}));
    // The combo box itself is the context object, so the connection ends with the box.
    // Qt::DirectConnection runs apply_resolution synchronously inside the emit, before
    // currentIndexChanged returns. The false argument is passed unchanged to apply_resolution.
    connect(
        c.resolution_preset, &QComboBox::currentIndexChanged, c.resolution_preset,
        [this] { apply_resolution(false); }, Qt::DirectConnection);
    c.resolution_width = new QSpinBox;
    // valueChanged fires for values set from code as well as by the user, so any code that writes
    // these spin boxes also reaches mark_custom_resolution.
    connect(c.resolution_width, &QSpinBox::valueChanged, this, [this] { mark_custom_resolution(); });
    c.resolution_height = new QSpinBox;
    connect(c.resolution_height, &QSpinBox::valueChanged, this,
            [this] { mark_custom_resolution(); });
    // Not stored in controls_: the depth box only shows 32 BPP (index 1) and is disabled, so the
    // user cannot change it.
    auto* colour_depth =
        make_fixed_combo_box({QStringLiteral("16 BPP"), QStringLiteral("32 BPP")}, QString());
    colour_depth->setCurrentIndex(1);
    colour_depth->setEnabled(false);
    // Disabled and connected to nothing, so clicking it has no effect.
    auto* visual_sizing = new QPushButton(QStringLiteral("Visual sizing"));
    visual_sizing->setToolTip(settings_tooltip(
        QStringLiteral("Open a resizable window to visually define the wanted window size."), {}));
    visual_sizing->setEnabled(false);
    // A single row holds the preset box and the manual width x height x depth editors, split by
    // vertical lines. Each part has its own no-game-setting icon.
    form.add_row(QStringLiteral("Resolution:"),
                 {make_no_game_setting_icon(), c.resolution_preset, make_vline(),
                  make_no_game_setting_icon(), c.resolution_width, new QLabel(QStringLiteral("x")),
                  c.resolution_height, new QLabel(QStringLiteral("x")), colour_depth, make_vline(),
                  visual_sizing},
                 true);

    c.always_on_top = make_check_box(
        QStringLiteral("Always on top"),
        settings_tooltip(QStringLiteral("Keep the game client window on top of other windows"),
                         {QStringLiteral("The game window will stay on top of other windows even "
                                         "when it's not focused.")}));
    // No label, so the checkbox sits on its own row under Resolution:.
    form.add_row({}, {make_no_game_setting_icon(), c.always_on_top}, true);

    // Quality.
    c.sprite_mode = new QComboBox;
    c.sprite_mode->setToolTip(settings_tooltip(
        QStringLiteral("Choose the quality of sprites displayed by the game"),
        {quality_paragraph,
         QStringLiteral("This affects characters, NPCs, items and most monsters.")}));
    // Item order fixes the indexes: Low is 0, Medium 1, High 2. Code that selects by data rather
    // than by index does not depend on this.
    add_entry(c.sprite_mode, QStringLiteral("Low"), config::spritemode_t::low);
    add_entry(c.sprite_mode, QStringLiteral("Medium"), config::spritemode_t::medium);
    add_entry(c.sprite_mode, QStringLiteral("High"), config::spritemode_t::high);
    // The quality boxes carry no no-game-setting icon, unlike the device, window mode and
    // resolution rows.
    form.add_row(QStringLiteral("Sprite quality:"), {c.sprite_mode}, true);

    c.texture_mode = new QComboBox;
    c.texture_mode->setToolTip(settings_tooltip(
        QStringLiteral("Choose the quality of textures displayed by the game"),
        {quality_paragraph, QStringLiteral("This affects map ground, 3D objects (walls, furniture, "
                                           "etc), loading screens.")}));
    // The same three levels as the sprite box, but typed as texturemode_t, so each box's data must
    // be read back with its own enum type.
    add_entry(c.texture_mode, QStringLiteral("Low"), config::texturemode_t::low);
    add_entry(c.texture_mode, QStringLiteral("Medium"), config::texturemode_t::medium);
    add_entry(c.texture_mode, QStringLiteral("High"), config::texturemode_t::high);
    form.add_row(QStringLiteral("Texture quality:"), {c.texture_mode}, true);

    // Visual enhancements.
    c.camera = make_check_box(
        QStringLiteral("Enable smooth camera motion (/camera)"),
        settings_tooltip(
            QStringLiteral("Make the camera follow the character in a smooth motion"),
            {QStringLiteral("If disabled, the camera will follow the character in a rigid, jerky "
                            "motion.")},
            {QStringLiteral("/camera")}));
    // Added before the labelled fog row, so the camera checkbox appears above the Visual
    // enhancements: label, under the texture quality row.
    form.add_row({}, {c.camera}, false);

    c.fog = make_check_box(
        QStringLiteral("Enable distance fog effect (/fog)"),
        settings_tooltip(QStringLiteral("Display ambient fog"),
                         {QStringLiteral("This improves visual immersion and reduces glitches in "
                                         "distant objects and scenery.")},
                         {QStringLiteral("/fog")}));
    form.add_row(QStringLiteral("Visual enhancements:"), {c.fog}, false);

    c.lightmap = make_check_box(
        QStringLiteral("Enable shadows (/lightmap)"),
        settings_tooltip(QStringLiteral("Display shadow and light effects"),
                         {QStringLiteral("This improves visual immersion by displaying shadows on "
                                         "the ground and on units that walk through them.")},
                         {QStringLiteral("/lightmap")}));
    form.add_row({}, {c.lightmap}, false);

    // Effects.
    c.effects_mod = new QComboBox;
    // One paragraph per entry, so the tool tip explains each of the three choices listed below.
    c.effects_mod->setToolTip(settings_tooltip(
        QStringLiteral("Load the game with simplified effects for a better experience in busy "
                       "environments"),
        {QStringLiteral("Normal effects: normal gameplay, with no simplified effects."),
         QStringLiteral("Reduced visual effects opacity: many visual effects have increased "
                        "transparency, to easily see through them even in busy environments."),
         QStringLiteral("Reduced sounds and visual effects opacity: in addition to the above, also "
                        "replaces some sound effects (such as songs) with a shorter version.")}));
    // Entries follow the tool tip's paragraph order, so entry n matches paragraph n.
    add_entry(c.effects_mod, QStringLiteral("Normal effects"), config::effects_mod_t::normal);
    add_entry(c.effects_mod, QStringLiteral("Reduced visual effects opacity"),
              config::effects_mod_t::reduced_visual);
    add_entry(c.effects_mod, QStringLiteral("Reduced sounds and visual effects opacity"),
              config::effects_mod_t::reduced_sound_and_visual);
    c.mineffect2 = make_check_box(
        QStringLiteral("Simplify additional effects (/mineffect2)"),
        settings_tooltip(QStringLiteral("Simplify some additional visual effects"),
                         {QStringLiteral("This simplifies some effects that are ignored by "
                                         "/mineffect")},
                         {QStringLiteral("/mineffect2")}));
    // The effects mode and /mineffect2 share one row, with a vertical line between them; only the
    // effects box gets the icon.
    form.add_row(QStringLiteral("Simplified effects:"),
                 {make_no_game_setting_icon(), c.effects_mod, make_vline(), c.mineffect2}, true);

    c.effect = make_check_box(
        QStringLiteral("Enable visual effects (/effect)"),
        settings_tooltip(
            QStringLiteral("Enables the game visual effects"),
            {QStringLiteral("Disabling this hides most game effects. Many skills will give no "
                            "feedback of their presence."),
             QStringLiteral("It's not recommended to disable this setting as it heavily affects "
                            "the gameplay experience.")},
            {QStringLiteral("/effect")}));
    // An unlabelled row, so it is listed under Simplified effects:.
    form.add_row({}, {c.effect}, false);

    c.aura = make_check_box(
        QStringLiteral("Show max-level main aura (/aura)"),
        settings_tooltip(
            QStringLiteral("Enable the main part of the max-level aura"),
            {QStringLiteral("Disabling this will hide the main part of the max-level aura, except "
                            "the spirit bubbles."),
             QStringLiteral("Disabling both this and /aura2 will completely hide the aura "
                            "effect.")},
            {QStringLiteral("/aura")}));
    c.aura2 = make_check_box(
        QStringLiteral("Show max-level aura spirits (/aura2)"),
        settings_tooltip(
            QStringLiteral("Enable the secondary part of the max-level aura"),
            {QStringLiteral("Disabling this will hide the spirit bubbles from the max-level aura."),
             QStringLiteral("Disabling both this and /aura will completely hide the aura "
                            "effect.")},
            {QStringLiteral("/aura2")}));
    // /aura and /aura2 share a row, as their tool tips describe them as the two halves of one
    // effect.
    form.add_row({}, {c.aura, c.aura2}, true);

    c.quake = make_check_box(
        QStringLiteral("Enable ground shaking effect (/quake)"),
        settings_tooltip(QStringLiteral("Enable the ground shaking effects"),
                         {QStringLiteral("Disabling this will prevent skill effects (such as "
                                         "Earthshatter or Thunder Rain) from shaking the camera.")},
                         {QStringLiteral("/quake")}));
    // Last row of the effects group; the Performance: label that follows starts a new group.
    form.add_row({}, {c.quake}, false);

    // Performance.
    c.cpubg = make_check_box(
        QStringLiteral("Reduce CPU usage when the client is in background (/cpubg)"),
        settings_tooltip(
            QStringLiteral("Release CPU resources when the window is inactive"),
            {QStringLiteral("This can improve performance when multi-clienting or multi-tasking "
                            "with the game client running in the background, at the expense of a "
                            "lower visual responsivity of clients in the background."),
             QStringLiteral("This may affect the responsivity of the character Auto-follow "
                            "function and Companion AI in background clients.")},
            {QStringLiteral("/cpubg")}));
    form.add_row(QStringLiteral("Performance:"), {c.cpubg}, false);

    c.fpsboost = make_check_box(
        QStringLiteral("Improve frame rate in busy environments (/fpsboost)"),
        settings_tooltip(
            QStringLiteral("Improve frame rate in busy environment or low system resources"),
            {QStringLiteral("When this setting is enabled, the game will stop trying to match the "
                            "display frame rate in busy environments when the available system "
                            "resources aren't enough"),
             QStringLiteral("This can result in increased responsivity in difficult conditions, at "
                            "the expense of a less steady frame rate.")},
            {QStringLiteral("/fpsboost")}));
    // Unlabelled, so it stays under Performance: as the tab's last setting row.
    form.add_row({}, {c.fpsboost}, false);

    // finish adds the expanding spacer and moves the page out. The form destructor then holds no
    // page and deletes nothing.
    return form.finish();
}

} // namespace morvek::gui
