#pragma once

#include "core/src/system/d3d_helper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSize>
#include <QSlider>
#include <QSpinBox>

#include <optional>
#include <string>
#include <vector>

namespace morvek::gui {

// The controls of the settings page that code reaches after construction, and the graphics data of
// the device and resolution choice. The controls belong to the page; these are guarded references.
struct settings_controls {
    QPointer<QPushButton> companion_config_button;
    QPointer<QCheckBox> alarmnormalwhisper;
    QPointer<QCheckBox> always_on_top;
    QPointer<QCheckBox> aura;
    QPointer<QCheckBox> aura2;
    QPointer<QCheckBox> auto_open_1to1_window;
    QPointer<QCheckBox> auto_open_1to1_window_friend;
    QPointer<QCheckBox> ballooncorners;
    QPointer<QCheckBox> bgm;
    QPointer<QSlider> bgm_volume_slider;
    QPointer<QSpinBox> bgm_volume_spin;
    QPointer<QCheckBox> bgmbg;
    QPointer<QCheckBox> lock_item_drop_from_item_wnd;
    QPointer<QCheckBox> camera;
    QPointer<QCheckBox> compare_equip;
    QPointer<QCheckBox> cpubg;
    QPointer<QCheckBox> use_user_ai;
    QPointer<QCheckBox> effbg;
    QPointer<QCheckBox> effect;
    QPointer<QSlider> effect_volume_slider;
    QPointer<QSpinBox> effect_volume_spin;
    QPointer<QComboBox> effects_mod;
    QPointer<QCheckBox> fog;
    QPointer<QCheckBox> fpsboost;
    QPointer<QCheckBox> hideuseindicator;
    QPointer<QRadioButton> coai_basic;
    QPointer<QRadioButton> coai_advanced;
    QPointer<QComboBox> graphics_device;
    QPointer<QPushButton> refresh_devices;
    QPointer<QCheckBox> improvebattlemode;
    QPointer<QCheckBox> itemsnap;
    QPointer<QCheckBox> lightmap;
    QPointer<QCheckBox> lock_mouse;
    QPointer<QCheckBox> loginout;
    QPointer<QCheckBox> mineffect2;
    QPointer<QCheckBox> miss;
    QPointer<QCheckBox> monsterhp;
    QPointer<QCheckBox> mouse_freedom;
    QPointer<QCheckBox> noctrl;
    QPointer<QCheckBox> noshift;
    QPointer<QCheckBox> notalkmsg;
    QPointer<QCheckBox> notalkmsg2;
    QPointer<QCheckBox> notrade;
    QPointer<QCheckBox> play_sound_open_1to1_window;
    QPointer<QCheckBox> q1;
    QPointer<QCheckBox> q2;
    QPointer<QCheckBox> quake;
    QPointer<QCheckBox> quickcast;
    QPointer<QCheckBox> rclick;
    QPointer<QComboBox> resolution_preset;
    QPointer<QSpinBox> resolution_width;
    QPointer<QSpinBox> resolution_height;
    QPointer<QRadioButton> windowed;
    QPointer<QRadioButton> fullscreen;
    QPointer<QRadioButton> borderless_fullscreen;
    QPointer<QCheckBox> shopping;
    QPointer<QCheckBox> show_skill_descript;
    QPointer<QCheckBox> showname;
    QPointer<QCheckBox> simplicity_skill_list;
    QPointer<QCheckBox> skillfail;
    QPointer<QCheckBox> skillsnap;
    QPointer<QCheckBox> smartprocessing;
    QPointer<QCheckBox> snap;
    QPointer<QCheckBox> sound;
    QPointer<QComboBox> sound_mode;
    QPointer<QComboBox> sprite_mode;
    QPointer<QCheckBox> stateinfo;
    QPointer<QComboBox> texture_mode;
    QPointer<QComboBox> theme_skin;
    QPointer<QCheckBox> window;

    // The adapters of the last device scan, their modes sorted and thinned.
    std::vector<core::d3d_helper::adapter_info> adapters;
    // The configuration's device and size as of the last reload; "Refresh" selects these again.
    std::optional<std::string> saved_device_disp;
    std::optional<std::string> saved_device_guid;
    std::optional<QSize> saved_size;

    // The adapter the device list's current entry stands for, or null.
    const core::d3d_helper::adapter_info* current_adapter() const;
};

} // namespace morvek::gui
