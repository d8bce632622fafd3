/*
 * Binds the settings controls to the configuration through one table of rows; each row is a
 * variant of toggle, volume, entry, choice, device or resolution. show() and store() dispatch a
 * row through std::visit to the matching show_row or store_row overload. Those overloads reach the
 * control and the config accessors through member pointers. reload() shows every row and then
 * fills the device list from the saved device and size the rows have just recorded in the
 * controls. save() stores every row and then writes the configuration, and both first call
 * build_tabs() so the controls exist.
 */
#include "gui/src/settings/settings_binding.h"

#include "core/src/config/context.h"
#include "gui/src/settings/settings_main_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

namespace morvek::gui {

namespace settings_binding {

namespace {

using fallback_t::first_entry;
using fallback_t::last_entry;

// The box is checked when the config value differs from inverted, so an inverted row checks its
// box for a false value.
template <typename Button>
void show_row(const toggle<Button>& row, settings_controls& controls, const config& cfg)
{
    (controls.*row.control)->setChecked((cfg.*row.get)() != row.inverted);
}

template <typename Button>
void store_row(const toggle<Button>& row, const settings_controls& controls, config& cfg)
{
    // A row without a setter only displays, and saving skips it.
    if (row.set) (cfg.*row.set)((controls.*row.control)->isChecked() != row.inverted);
}

// Both the slider and the spin box take the saved value, but only the spin box is read back on
// save.
void show_row(const volume& row, settings_controls& controls, const config& cfg)
{
    const int value = (cfg.*row.get)();
    (controls.*row.slider)->setValue(value);
    (controls.*row.spin)->setValue(value);
}

// The stored value comes from the spin box alone.
void store_row(const volume& row, const settings_controls& controls, config& cfg)
{
    (cfg.*row.set)((controls.*row.spin)->value());
}

template <typename Enum>
void show_row(const entry<Enum>& row, settings_controls& controls, const config& cfg)
{
    QComboBox* box = controls.*row.control;
    // Looks for the item whose user data is exactly the saved enum value.
    const int index = box->findData(QVariant::fromValue((cfg.*row.get)()), Qt::UserRole,
                                    Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An unknown saved value selects the first or the last item, depending on the row's fallback;
    // e.g. a box of 3 items with last_entry selects index 2.
    const int fallback = row.fallback == first_entry ? 0 : box->count() - 1;
    box->setCurrentIndex(index >= 0 ? index : fallback);
}

// Data of another type is converted, and data that cannot be converted gives 0.
template <typename Enum>
void store_row(const entry<Enum>& row, const settings_controls& controls, config& cfg)
{
    QVariant data = (controls.*row.control)->currentData(Qt::UserRole);
    const bool usable = data.metaType() == QMetaType::fromType<Enum>()
                        || data.convert(QMetaType::fromType<Enum>());
    (cfg.*row.set)(usable ? data.value<Enum>() : Enum{});
}

// In a button group only checking a button clears the others, so each button is set.
void show_row(const choice& row, settings_controls& controls, const config& cfg)
{
    for (const auto& button : row.buttons) (controls.*button.control)->setChecked((cfg.*button.is)());
}

void store_row(const choice& row, const settings_controls& controls, config& cfg)
{
    const auto checked = [&controls](const choice_button& button) { return (controls.*button.control)->isChecked(); };
    // The search stops before the last button, so if none of the others is checked the last one is
    // chosen even when it is unchecked too; in the table that is windowed. The row needs at least
    // one button, or end() - 1 is invalid.
    const auto chosen = std::ranges::find_if(row.buttons.begin(), row.buttons.end() - 1, checked);
    (cfg.*chosen->choose)();
}

void show_row(const device&, settings_controls& controls, const config& cfg)
{
    // Only recorded here; after all rows are shown, reload fills the device list and selects the
    // entry that matches.
    controls.saved_device_disp = cfg.device_disp();
    controls.saved_device_guid = cfg.device_guid();
}

// The entry "no longer detected", like any entry that names no scanned adapter, keeps the saved
// device.
void store_row(const device&, const settings_controls& controls, config& cfg)
{
    // With no current adapter the saved device is left as it was.
    const auto* adapter = controls.current_adapter();
    if (!adapter) return;
    cfg.set_device_disp(adapter->monitor_id);
    cfg.set_device_guid(adapter->guid);
}

void show_row(const resolution&, settings_controls& controls, const config& cfg)
{
    // Only recorded; the device list fill in reload uses it after the rows are shown.
    controls.saved_size = cfg.resolution();
}

void store_row(const resolution& row, const settings_controls& controls, config& cfg)
{
    // Stores whatever the two spin boxes hold, independent of which device is chosen.
    cfg.set_resolution(QSize((controls.*row.width)->value(), (controls.*row.height)->value()));
}

using c = settings_controls;

// Rows are shown and stored in this order. With inverted, a toggle's box is the opposite of its
// config value, e.g. a checked camera box stores false. The device and resolution rows only record
// or read the saved values; they do not fill their own controls.
const row table[] = {
    toggle<QCheckBox>{&c::alarmnormalwhisper, &config::alarmnormalwhisper, &config::set_alarmnormalwhisper},
    toggle<QCheckBox>{&c::always_on_top, &config::always_on_top, &config::set_always_on_top},
    toggle<QCheckBox>{&c::aura, &config::aura, &config::set_aura},
    toggle<QCheckBox>{&c::aura2, &config::aura2, &config::set_aura2, inverted},
    toggle<QCheckBox>{&c::auto_open_1to1_window, &config::auto_open_1to1_window,
                      &config::set_auto_open_1to1_window},
    toggle<QCheckBox>{&c::auto_open_1to1_window_friend, &config::auto_open_1to1_window_friend,
                      &config::set_auto_open_1to1_window_friend},
    toggle<QCheckBox>{&c::ballooncorners, &config::ballooncorners, &config::set_ballooncorners},
    toggle<QCheckBox>{&c::bgm, &config::bgm, &config::set_bgm},
    volume{&c::bgm_volume_slider, &c::bgm_volume_spin, &config::bgm_volume, &config::set_bgm_volume},
    toggle<QCheckBox>{&c::bgmbg, &config::bgmbg, &config::set_bgmbg},
    toggle<QCheckBox>{&c::lock_item_drop_from_item_wnd, &config::lock_item_drop_from_item_wnd,
                      &config::set_lock_item_drop_from_item_wnd},
    toggle<QCheckBox>{&c::camera, &config::camera, &config::set_camera, inverted},
    toggle<QCheckBox>{&c::compare_equip, &config::compare_equip, &config::set_compare_equip},
    toggle<QCheckBox>{&c::cpubg, &config::cpubg, &config::set_cpubg},
    // Saved also while disabled: the choice survives a user AI that is briefly missing.
    toggle<QCheckBox>{&c::use_user_ai, &config::use_user_ai, &config::set_use_user_ai},
    toggle<QCheckBox>{&c::effbg, &config::effbg, &config::set_effbg},
    toggle<QCheckBox>{&c::effect, &config::effect, &config::set_effect},
    volume{&c::effect_volume_slider, &c::effect_volume_spin, &config::effect_volume,
           &config::set_effect_volume},
    entry<config::effects_mod_t>{&c::effects_mod, &config::effects_mod, &config::set_effects_mod, first_entry},
    toggle<QCheckBox>{&c::fog, &config::fog, &config::set_fog},
    toggle<QCheckBox>{&c::fpsboost, &config::fpsboost, &config::set_fpsboost},
    toggle<QCheckBox>{&c::hideuseindicator, &config::hideuseindicator, &config::set_hideuseindicator, inverted},
    // In a button group only checking a button clears the other one, so both buttons show the
    // option; the advanced one stores it.
    toggle<QRadioButton>{&c::coai_advanced, &config::coai, &config::set_coai},
    toggle<QRadioButton>{&c::coai_basic, &config::coai, nullptr, inverted},
    device{},
    toggle<QCheckBox>{&c::improvebattlemode, &config::improvebattlemode, &config::set_improvebattlemode},
    toggle<QCheckBox>{&c::itemsnap, &config::itemsnap, &config::set_itemsnap},
    toggle<QCheckBox>{&c::lightmap, &config::lightmap, &config::set_lightmap},
    toggle<QCheckBox>{&c::lock_mouse, &config::lock_mouse, &config::set_lock_mouse},
    toggle<QCheckBox>{&c::loginout, &config::loginout, &config::set_loginout},
    toggle<QCheckBox>{&c::mineffect2, &config::mineffect2, &config::set_mineffect2},
    toggle<QCheckBox>{&c::miss, &config::miss, &config::set_miss},
    toggle<QCheckBox>{&c::monsterhp, &config::monsterhp, &config::set_monsterhp},
    toggle<QCheckBox>{&c::mouse_freedom, &config::mouse_freedom, &config::set_mouse_freedom, inverted},
    toggle<QCheckBox>{&c::noctrl, &config::noctrl, &config::set_noctrl},
    toggle<QCheckBox>{&c::noshift, &config::noshift, &config::set_noshift},
    toggle<QCheckBox>{&c::notalkmsg, &config::notalkmsg, &config::set_notalkmsg},
    toggle<QCheckBox>{&c::notalkmsg2, &config::notalkmsg2, &config::set_notalkmsg2},
    toggle<QCheckBox>{&c::notrade, &config::notrade, &config::set_notrade},
    toggle<QCheckBox>{&c::play_sound_open_1to1_window, &config::play_sound_open_1to1_window,
                      &config::set_play_sound_open_1to1_window},
    toggle<QCheckBox>{&c::q1, &config::q1, &config::set_q1},
    toggle<QCheckBox>{&c::q2, &config::q2, &config::set_q2},
    toggle<QCheckBox>{&c::quake, &config::quake, &config::set_quake, inverted},
    toggle<QCheckBox>{&c::quickcast, &config::quickcast, &config::set_quickcast},
    toggle<QCheckBox>{&c::rclick, &config::rclick, &config::set_rclick, inverted},
    resolution{&c::resolution_width, &c::resolution_height},
    choice{{choice_button{&c::borderless_fullscreen, &config::is_borderless_fullscreen,
                          &config::set_borderless_fullscreen},
            choice_button{&c::fullscreen, &config::is_fullscreen, &config::set_fullscreen},
            choice_button{&c::windowed, &config::is_windowed, &config::set_windowed}}},
    toggle<QCheckBox>{&c::shopping, &config::shopping, &config::set_shopping},
    toggle<QCheckBox>{&c::show_skill_descript, &config::show_skill_descript, &config::set_show_skill_descript},
    toggle<QCheckBox>{&c::showname, &config::showname, &config::set_showname},
    toggle<QCheckBox>{&c::simplicity_skill_list, &config::simplicity_skill_list,
                      &config::set_simplicity_skill_list, inverted},
    toggle<QCheckBox>{&c::skillfail, &config::skillfail, &config::set_skillfail},
    toggle<QCheckBox>{&c::skillsnap, &config::skillsnap, &config::set_skillsnap},
    toggle<QCheckBox>{&c::smartprocessing, &config::smartprocessing, &config::set_smartprocessing},
    toggle<QCheckBox>{&c::snap, &config::snap, &config::set_snap},
    toggle<QCheckBox>{&c::sound, &config::sound, &config::set_sound},
    entry<config::soundmode_t>{&c::sound_mode, &config::sound_mode, &config::set_sound_mode, first_entry},
    entry<config::spritemode_t>{&c::sprite_mode, &config::sprite_mode, &config::set_sprite_mode, last_entry},
    toggle<QCheckBox>{&c::stateinfo, &config::stateinfo, &config::set_stateinfo},
    entry<config::texturemode_t>{&c::texture_mode, &config::texture_mode, &config::set_texture_mode, last_entry},
    entry<config::theme_skin_t>{&c::theme_skin, &config::theme_skin, &config::set_theme_skin, first_entry},
    toggle<QCheckBox>{&c::window, &config::window, &config::set_window},
};

} // namespace

// A span over the static table, valid for the whole run of the program.
std::span<const row> rows()
{
    return table;
}

void show(const row& binding, settings_controls& controls, const config& cfg)
{
    // std::visit picks the show_row overload for the alternative the row holds; an alternative
    // with no overload would not compile.
    std::visit([&](const auto& kind) { show_row(kind, controls, cfg); }, binding);
}

void store(const row& binding, const settings_controls& controls, config& cfg)
{
    std::visit([&](const auto& kind) { store_row(kind, controls, cfg); }, binding);
}

} // namespace settings_binding

void settings_main_widget::reload()
{
    // The table dereferences members of controls_, so the controls must be built before any row is
    // shown.
    build_tabs();
    const core::configuration& cfg = *context_->configuration();
    settings_controls& c = *controls_;
    for (const auto& binding : settings_binding::rows()) settings_binding::show(binding, c, cfg);

    // The device list looks for the device and size that the rows have just taken.
    fill_graphics_devices();
    // The user-AI box is enabled only when the configuration has a user AI, yet its row was shown
    // above and is stored on save regardless.
    c.use_user_ai->setEnabled(cfg.has_user_ai());
    show_file_problems();
}

void settings_main_widget::save()
{
    // Same need as in reload: store reads the controls, so they must exist first.
    build_tabs();
    core::configuration& cfg = *context_->configuration();
    for (const auto& binding : settings_binding::rows()) settings_binding::store(binding, *controls_, cfg);

    // The rows only change the configuration in memory; this call writes it out before the file
    // problems are shown again.
    cfg.save();
    show_file_problems();
}

} // namespace morvek::gui
