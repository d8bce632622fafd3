/*
 * Builds the Sound tab as a settings_form, one row per option, and returns the finished page. The
 * sound mode, music and effect switches, background mutes and the volume controls are stored in
 * controls_, where the widget's other methods can reach them. The speaker, channel, bit depth and
 * bitrate rows are local combo boxes that stay disabled, so they show a choice but cannot be
 * changed. Each volume has a slider and a spin box kept in step by couple. The no-game icon marks
 * the rows that cannot be edited in game.
 */
#include "gui/src/settings/settings_main_widget.h"

#include "core/src/config/configuration.h"
#include "gui/src/settings/settings_builders.h"
#include "gui/src/settings/settings_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

namespace morvek::gui {

namespace {

using config = core::configuration;

QComboBox* make_disabled_device_box(const QList<QString>& entries, const QString& title,
                                    const QList<QString>& paragraphs)
{
    // The tooltip is built from the title and paragraphs; the box is then disabled so its entries
    // can be seen but not chosen.
    auto* box = make_fixed_combo_box(entries, settings_tooltip(title, paragraphs));
    box->setEnabled(false);
    return box;
}

QSlider* make_volume_slider(const QString& tooltip)
{
    auto* slider = new QSlider(Qt::Horizontal);
    // Volumes run from 0 to 127, which is 128 steps.
    slider->setRange(0, 127);
    slider->setTickPosition(QSlider::TicksBelow);
    // An interval of 4 over 0..127 draws a tick every 4 units, at 0, 4, ..., 124.
    slider->setTickInterval(4);
    slider->setToolTip(tooltip);
    return slider;
}

QSpinBox* make_volume_spin_box()
{
    auto* spin = new QSpinBox;
    // The spin box has the slider's range, so a value passed between the two is never clamped.
    spin->setRange(0, 127);
    return spin;
}

// Either control of a volume shows what the other holds; setting a value a control already holds
// emits nothing, so the pair settles after one round.
void couple(QSlider* slider, QSpinBox* spin)
{
    // For example, dragging the slider to 64 sets the spin box to 64, and the spin box's own
    // change sets the slider to 64, which it already holds, so nothing more is emitted.
    QObject::connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    QObject::connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
}

} // namespace

std::unique_ptr<QWidget> settings_main_widget::build_sound_tab()
{
    settings_form form;
    settings_controls& c = *controls_;

    c.sound_mode = new QComboBox;
    c.sound_mode->setToolTip(settings_tooltip(
        QStringLiteral("Select the sound mode to use"),
        {QStringLiteral("Disabling sound will prevent the game from playing any music and sounf "
                        "effects."),
         QStringLiteral("When no sound device is present, selecting 'No sound' will prevent a "
                        "crash on startup.")}));
    // Each entry's item data holds the configuration's soundmode_t value, in the order no sound,
    // 2D and 3D.
    c.sound_mode->addItem(QStringLiteral("No sound"), QVariant::fromValue(config::soundmode_t::no_sound));
    c.sound_mode->addItem(QStringLiteral("Use 2D sound"),
                          QVariant::fromValue(config::soundmode_t::sound_2d));
    c.sound_mode->addItem(QStringLiteral("Use 3D sound"),
                          QVariant::fromValue(config::soundmode_t::sound_3d));
    form.add_row(QStringLiteral("Sound mode:"), {make_no_game_setting_icon(), c.sound_mode}, true);

    // This box is local, not stored in controls_, so nothing outside this method reaches it.
    auto* speakers = make_disabled_device_box(
        {QStringLiteral("2 Speakers"), QStringLiteral("Headphones"), QStringLiteral("Surround"),
         QStringLiteral("4 Speakers")},
        QStringLiteral("Select the type of speakers in use"),
        {QStringLiteral("This optimizes volume and 3D sound output for the type of device "
                        "selected.")});
    form.add_row(QStringLiteral("Speaker type:"), {make_no_game_setting_icon(), speakers}, true);

    auto* channels = make_disabled_device_box(
        {QStringLiteral("48 channels"), QStringLiteral("32 channels"),
         QStringLiteral("16 channels")},
        QStringLiteral("Select the amount of channels to use for sound playback"),
        {QStringLiteral("This affects the amount of concurrent sounds that can be played."),
         QStringLiteral("Higher values result in a better sound experience with less sounds "
                        "getting cut off.")});
    // Index 2 is the third entry, "16 channels"; the other fixed boxes keep the combo box's first
    // entry as their default.
    channels->setCurrentIndex(2);
    form.add_row(QStringLiteral("Channels:"), {make_no_game_setting_icon(), channels}, true);

    auto* bit_depth = make_disabled_device_box(
        {QStringLiteral("16 bit"), QStringLiteral("8 bit")},
        QStringLiteral("Select the sound bit depth"),
        {QStringLiteral("Higher values result in a wider range of sound frequencies that can be "
                        "played.")});
    form.add_row(QStringLiteral("Bit depth:"), {make_no_game_setting_icon(), bit_depth}, true);

    auto* bitrate = make_disabled_device_box(
        {QStringLiteral("22k"), QStringLiteral("11k"), QStringLiteral("8k")},
        QStringLiteral("Select the sound bitrate"),
        {QStringLiteral("Higher values result in a smoother sound playback.")});
    form.add_row(QStringLiteral("Bitrate:"), {make_no_game_setting_icon(), bitrate}, true);

    // Music.
    c.bgm = make_check_box(
        QStringLiteral("Enable"),
        settings_tooltip(QStringLiteral("Enable background music playback"),
                         {QStringLiteral("Disabling this will silence the BGM, while retaining "
                                         "the sound effects.")},
                         {QStringLiteral("/bgm")}));
    c.bgm_volume_slider = make_volume_slider(settings_tooltip(
        QStringLiteral("Control the BGM volume"), {}, {QStringLiteral("/bv <num>")}));
    c.bgm_volume_spin = make_volume_spin_box();
    // Coupled before the row is added, so the two controls agree from the first value that is set.
    couple(c.bgm_volume_slider, c.bgm_volume_spin);
    // The row reads: switch, vertical line, "volume:" label, slider and spin box.
    form.add_row(QStringLiteral("BGM:"),
                 {c.bgm, make_vline(), new QLabel(QStringLiteral("volume:")), c.bgm_volume_slider,
                  c.bgm_volume_spin},
                 false);

    c.bgmbg = make_check_box(
        QStringLiteral("Mute when the client is in background (/bgmbg)"),
        settings_tooltip(QStringLiteral("Mute the BGM when the client is inactive"),
                         {QStringLiteral("This can improve the gaming experience when "
                                         "multiclienting, avoiding overlapping music from "
                                         "different clients.")},
                         {QStringLiteral("/bgmbg")}));
    // An empty label puts the mute switch in the field column under the BGM row.
    form.add_row({}, {c.bgmbg}, false);

    // Sound effects.
    c.sound = make_check_box(
        QStringLiteral("Enable"),
        settings_tooltip(QStringLiteral("Enable sound effects playback"),
                         {QStringLiteral("Disabling this will silence the sound effects, without "
                                         "affecting the BGM.")},
                         {QStringLiteral("/sound")}));
    c.effect_volume_slider = make_volume_slider(settings_tooltip(
        QStringLiteral("Control the sound effects volume"), {}, {QStringLiteral("/v <num>")}));
    c.effect_volume_spin = make_volume_spin_box();
    couple(c.effect_volume_slider, c.effect_volume_spin);
    // Laid out like the BGM row so that the two volume rows line up.
    form.add_row(QStringLiteral("Sound effects:"),
                 {c.sound, make_vline(), new QLabel(QStringLiteral("volume:")),
                  c.effect_volume_slider, c.effect_volume_spin},
                 false);

    c.effbg = make_check_box(
        QStringLiteral("Mute when the client is in background (/effbg)"),
        settings_tooltip(QStringLiteral("Mute the sound effects when the client is inactive"),
                         {QStringLiteral("This can improve the gaming experience when "
                                         "multiclienting, avoiding overlapping sounds from "
                                         "different clients.")},
                         {QStringLiteral("/effbg")}));
    form.add_row({}, {c.effbg}, false);

    // The caller takes ownership of the page; the stored pointers stay valid only as long as the
    // page's widgets exist.
    return form.finish();
}

} // namespace morvek::gui
