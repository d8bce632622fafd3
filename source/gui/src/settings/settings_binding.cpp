#include "gui/src/settings/settings_main_widget.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

namespace morvek::gui {

namespace {

using config = core::configuration;

// Shows the entry whose item data is the value, else the fallback entry.
template <typename Enum>
void select_entry(QComboBox* box, Enum value, int fallback)
{
    const int index = box->findData(QVariant::fromValue(value), Qt::UserRole,
                                    Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index >= 0 ? index : fallback);
}

// The current entry's item data as the enumeration; data of another type is converted, and data
// that cannot be converted gives 0.
template <typename Enum>
Enum current_entry(const QComboBox* box)
{
    QVariant data = box->currentData(Qt::UserRole);
    if (data.metaType() == QMetaType::fromType<Enum>()) return data.value<Enum>();
    if (data.convert(QMetaType::fromType<Enum>())) return data.value<Enum>();
    return Enum{};
}

void set_volume(QSlider* slider, QSpinBox* spin, int value)
{
    slider->setValue(value);
    spin->setValue(value);
}

} // namespace

void settings_main_widget::reload()
{
    build_tabs();
    config& cfg = *context_->configuration();
    settings_controls& c = *controls_;

    c.alarmnormalwhisper->setChecked(cfg.alarmnormalwhisper());
    c.always_on_top->setChecked(cfg.always_on_top());
    c.aura->setChecked(cfg.aura());
    c.aura2->setChecked(!cfg.aura2());
    c.auto_open_1to1_window->setChecked(cfg.auto_open_1to1_window());
    c.auto_open_1to1_window_friend->setChecked(cfg.auto_open_1to1_window_friend());
    c.ballooncorners->setChecked(cfg.ballooncorners());
    c.bgm->setChecked(cfg.bgm());
    set_volume(c.bgm_volume_slider, c.bgm_volume_spin, cfg.bgm_volume());
    c.bgmbg->setChecked(cfg.bgmbg());
    c.lock_item_drop_from_item_wnd->setChecked(cfg.lock_item_drop_from_item_wnd());
    c.camera->setChecked(!cfg.camera());
    c.compare_equip->setChecked(cfg.compare_equip());
    c.cpubg->setChecked(cfg.cpubg());
    c.use_user_ai->setChecked(cfg.use_user_ai());
    c.effbg->setChecked(cfg.effbg());
    c.effect->setChecked(cfg.effect());
    set_volume(c.effect_volume_slider, c.effect_volume_spin, cfg.effect_volume());
    select_entry(c.effects_mod, cfg.effects_mod(), 0);
    c.fog->setChecked(cfg.fog());
    c.fpsboost->setChecked(cfg.fpsboost());
    c.hideuseindicator->setChecked(!cfg.hideuseindicator());
    // In a button group only checking a button clears the other one.
    c.coai_advanced->setChecked(cfg.coai());
    c.coai_basic->setChecked(!cfg.coai());
    c.improvebattlemode->setChecked(cfg.improvebattlemode());
    c.itemsnap->setChecked(cfg.itemsnap());
    c.lightmap->setChecked(cfg.lightmap());
    c.lock_mouse->setChecked(cfg.lock_mouse());
    c.loginout->setChecked(cfg.loginout());
    c.mineffect2->setChecked(cfg.mineffect2());
    c.miss->setChecked(cfg.miss());
    c.monsterhp->setChecked(cfg.monsterhp());
    c.mouse_freedom->setChecked(!cfg.mouse_freedom());
    c.noctrl->setChecked(cfg.noctrl());
    c.noshift->setChecked(cfg.noshift());
    c.notalkmsg->setChecked(cfg.notalkmsg());
    c.notalkmsg2->setChecked(cfg.notalkmsg2());
    c.notrade->setChecked(cfg.notrade());
    c.play_sound_open_1to1_window->setChecked(cfg.play_sound_open_1to1_window());
    c.q1->setChecked(cfg.q1());
    c.q2->setChecked(cfg.q2());
    c.quake->setChecked(!cfg.quake());
    c.quickcast->setChecked(cfg.quickcast());
    c.rclick->setChecked(!cfg.rclick());
    c.windowed->setChecked(cfg.is_windowed());
    c.borderless_fullscreen->setChecked(cfg.is_borderless_fullscreen());
    c.fullscreen->setChecked(cfg.is_fullscreen());
    c.shopping->setChecked(cfg.shopping());
    c.show_skill_descript->setChecked(cfg.show_skill_descript());
    c.showname->setChecked(cfg.showname());
    c.simplicity_skill_list->setChecked(!cfg.simplicity_skill_list());
    c.skillfail->setChecked(cfg.skillfail());
    c.skillsnap->setChecked(cfg.skillsnap());
    c.smartprocessing->setChecked(cfg.smartprocessing());
    c.snap->setChecked(cfg.snap());
    c.sound->setChecked(cfg.sound());
    select_entry(c.sound_mode, cfg.sound_mode(), 0);
    select_entry(c.sprite_mode, cfg.sprite_mode(), c.sprite_mode->count() - 1);
    c.stateinfo->setChecked(cfg.stateinfo());
    select_entry(c.texture_mode, cfg.texture_mode(), c.texture_mode->count() - 1);
    select_entry(c.theme_skin, cfg.theme_skin(), 0);
    c.window->setChecked(cfg.window());

    // The device list looks for the saved device and size, so they are taken first.
    c.saved_device_disp = cfg.device_disp();
    c.saved_device_guid = cfg.device_guid();
    c.saved_size = cfg.resolution();
    fill_graphics_devices();

    c.use_user_ai->setEnabled(cfg.has_user_ai());
    show_file_problems();
}

void settings_main_widget::save()
{
    build_tabs();
    config& cfg = *context_->configuration();
    const settings_controls& c = *controls_;

    cfg.set_alarmnormalwhisper(c.alarmnormalwhisper->isChecked());
    cfg.set_always_on_top(c.always_on_top->isChecked());
    cfg.set_aura(c.aura->isChecked());
    cfg.set_aura2(!c.aura2->isChecked());
    cfg.set_auto_open_1to1_window(c.auto_open_1to1_window->isChecked());
    cfg.set_auto_open_1to1_window_friend(c.auto_open_1to1_window_friend->isChecked());
    cfg.set_ballooncorners(c.ballooncorners->isChecked());
    cfg.set_bgm(c.bgm->isChecked());
    cfg.set_bgm_volume(c.bgm_volume_spin->value());
    cfg.set_bgmbg(c.bgmbg->isChecked());
    cfg.set_lock_item_drop_from_item_wnd(c.lock_item_drop_from_item_wnd->isChecked());
    cfg.set_camera(!c.camera->isChecked());
    cfg.set_compare_equip(c.compare_equip->isChecked());
    cfg.set_cpubg(c.cpubg->isChecked());
    // Kept even while disabled: the choice survives a user AI that is briefly missing.
    cfg.set_use_user_ai(c.use_user_ai->isChecked());
    cfg.set_effbg(c.effbg->isChecked());
    cfg.set_effect(c.effect->isChecked());
    cfg.set_effect_volume(c.effect_volume_spin->value());
    cfg.set_effects_mod(current_entry<config::effects_mod_t>(c.effects_mod));
    cfg.set_fog(c.fog->isChecked());
    cfg.set_fpsboost(c.fpsboost->isChecked());
    cfg.set_hideuseindicator(!c.hideuseindicator->isChecked());
    cfg.set_coai(c.coai_advanced->isChecked());
    if (c.graphics_device->currentIndex() >= 0) {
        bool ok = false;
        const int index = c.graphics_device->currentData(Qt::UserRole).toInt(&ok);
        // The "no longer detected" entry (-1) keeps the saved device.
        if (ok && index >= 0 && static_cast<std::size_t>(index) < c.adapters.size()) {
            const auto& adapter = c.adapters[static_cast<std::size_t>(index)];
            cfg.set_device_disp(adapter.monitor_id);
            cfg.set_device_guid(adapter.guid);
        }
    }
    cfg.set_improvebattlemode(c.improvebattlemode->isChecked());
    cfg.set_itemsnap(c.itemsnap->isChecked());
    cfg.set_lightmap(c.lightmap->isChecked());
    cfg.set_lock_mouse(c.lock_mouse->isChecked());
    cfg.set_loginout(c.loginout->isChecked());
    cfg.set_mineffect2(c.mineffect2->isChecked());
    cfg.set_miss(c.miss->isChecked());
    cfg.set_monsterhp(c.monsterhp->isChecked());
    cfg.set_mouse_freedom(!c.mouse_freedom->isChecked());
    cfg.set_noctrl(c.noctrl->isChecked());
    cfg.set_noshift(c.noshift->isChecked());
    cfg.set_notalkmsg(c.notalkmsg->isChecked());
    cfg.set_notalkmsg2(c.notalkmsg2->isChecked());
    cfg.set_notrade(c.notrade->isChecked());
    cfg.set_play_sound_open_1to1_window(c.play_sound_open_1to1_window->isChecked());
    cfg.set_q1(c.q1->isChecked());
    cfg.set_q2(c.q2->isChecked());
    cfg.set_quake(!c.quake->isChecked());
    cfg.set_quickcast(c.quickcast->isChecked());
    cfg.set_rclick(!c.rclick->isChecked());
    cfg.set_resolution(QSize(c.resolution_width->value(), c.resolution_height->value()));
    if (c.borderless_fullscreen->isChecked())
        cfg.set_borderless_fullscreen();
    else if (c.fullscreen->isChecked())
        cfg.set_fullscreen();
    else
        cfg.set_windowed();
    cfg.set_shopping(c.shopping->isChecked());
    cfg.set_show_skill_descript(c.show_skill_descript->isChecked());
    cfg.set_showname(c.showname->isChecked());
    cfg.set_simplicity_skill_list(!c.simplicity_skill_list->isChecked());
    cfg.set_skillfail(c.skillfail->isChecked());
    cfg.set_skillsnap(c.skillsnap->isChecked());
    cfg.set_smartprocessing(c.smartprocessing->isChecked());
    cfg.set_snap(c.snap->isChecked());
    cfg.set_sound(c.sound->isChecked());
    cfg.set_sound_mode(current_entry<config::soundmode_t>(c.sound_mode));
    cfg.set_sprite_mode(current_entry<config::spritemode_t>(c.sprite_mode));
    cfg.set_stateinfo(c.stateinfo->isChecked());
    cfg.set_texture_mode(current_entry<config::texturemode_t>(c.texture_mode));
    cfg.set_theme_skin(current_entry<config::theme_skin_t>(c.theme_skin));
    cfg.set_window(c.window->isChecked());

    cfg.save();
    show_file_problems();
}

} // namespace morvek::gui
