#pragma once

#include "core/src/config/configuration.h"
#include "gui/src/settings/settings_controls.h"

#include <array>
#include <span>
#include <variant>

namespace morvek::gui::settings_binding {

using config = core::configuration;

// How the settings page binds its controls to the configuration: one row for each option (or
// group of controls that shows one option), read by the page's reload into the controls and by its
// save back into the configuration. A row kind stands for one way of binding; a new option is one
// row of the table.

// A check box or radio button showing a yes-or-no option. Inverted where the control's text asks
// the opposite of the option. A row without a setter only shows the option: the other button of
// its pair stores it.
template <typename Button>
struct toggle {
    QPointer<Button> settings_controls::*control;
    bool (config::*get)() const;
    void (config::*set)(bool);
    bool inverted = false;
};

inline constexpr bool inverted = true;

// A slider and a spin box that move together; the spin box is the one saved.
struct volume {
    QPointer<QSlider> settings_controls::*slider;
    QPointer<QSpinBox> settings_controls::*spin;
    std::int32_t (config::*get)() const;
    void (config::*set)(std::int32_t);
};

// Which entry a list shows for a value none of its entries holds.
enum class fallback_t { first_entry, last_entry };

// A list whose entries carry the values of an enumerated option as their item data.
template <typename Enum>
struct entry {
    QPointer<QComboBox> settings_controls::*control;
    Enum (config::*get)() const;
    void (config::*set)(Enum);
    fallback_t fallback;
};

// One radio button of an option with several values.
struct choice_button {
    QPointer<QRadioButton> settings_controls::*control;
    bool (config::*is)() const;
    void (config::*choose)();
};

// The radio buttons of an option with several values. Saving takes the first checked button in
// this order; the last one stands for the remaining case, checked or not.
struct choice {
    std::array<choice_button, 3> buttons;
};

// The graphics device list: the configuration names a device by its monitor and identity, the
// list's entries by the index of a scanned adapter. The list looks for the device that reload takes.
struct device {};

// The game window's size, one value for the two spin boxes. The device list fills their presets
// and values from the size that reload takes.
struct resolution {
    QPointer<QSpinBox> settings_controls::*width;
    QPointer<QSpinBox> settings_controls::*height;
};

using row = std::variant<toggle<QCheckBox>, toggle<QRadioButton>, volume, entry<config::effects_mod_t>,
                         entry<config::soundmode_t>, entry<config::spritemode_t>,
                         entry<config::texturemode_t>, entry<config::theme_skin_t>, choice, device,
                         resolution>;

// Every bound control, in the order reload sets them.
std::span<const row> rows();

// Copies the configuration's value into the controls; for the device and size, into the values the
// device list looks for.
void show(const row& binding, settings_controls& controls, const config& cfg);
// Copies the controls' value into the configuration.
void store(const row& binding, const settings_controls& controls, config& cfg);

} // namespace morvek::gui::settings_binding
