#include "gui/src/settings/settings_main_widget.h"

#include "gui/src/settings/settings_display_modes.h"

#include <QComboBox>
#include <QLayout>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <climits>

namespace morvek::gui {

namespace {

// The limits of the game window's size. They hold whatever the device list holds: without them the
// spin boxes keep Qt's 0 to 99 and a saved size would be cut to 99 x 99 by the next "Apply".
constexpr int min_width = 640;
constexpr int min_height = 480;
constexpr int max_size = 10000;

int to_int(std::uint32_t value) { return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX)); }

// The index an entry's item data names, when it is one of count elements.
std::optional<std::size_t> index_in(const QVariant& data, std::size_t count)
{
    bool ok = false;
    const int index = data.toInt(&ok);
    if (!ok || index < 0 || static_cast<std::size_t>(index) >= count) return std::nullopt;
    return static_cast<std::size_t>(index);
}

// Lays out the rows around a field that has grown at once, from its own row up to the page,
// rather than one level at each turn of the event loop: the page is filled as it starts to fade
// in, and until then its first pictures would show the field cut to the size it had before.
void lay_out_now(const QWidget* field, const QWidget* page)
{
    for (QWidget* holder = field->parentWidget(); holder != nullptr; holder = holder->parentWidget()) {
        if (holder->layout() != nullptr) holder->layout()->activate();
        if (holder == page) return;
    }
}

} // namespace

const core::d3d_helper::adapter_info* settings_controls::current_adapter() const
{
    if (graphics_device->currentIndex() < 0) return nullptr;
    const auto index = index_in(graphics_device->currentData(), adapters.size());
    return index ? &adapters[*index] : nullptr;
}

void settings_main_widget::fill_graphics_devices()
{
    settings_controls& c = *controls_;
    QComboBox* devices = c.graphics_device;
    const QSignalBlocker blocker(devices);
    devices->clear();

    c.adapters.clear();
    if (auto helper = core::d3d_helper::create(adapter_sources_ ? adapter_sources_() : nullptr)) {
        c.adapters = helper->enumerate_adapters();
        for (auto& adapter : c.adapters) sort_and_thin_modes(adapter.modes);
    }

    bool matched = false;
    for (std::size_t i = 0; i < c.adapters.size(); ++i) {
        const auto& adapter = c.adapters[i];
        devices->addItem(graphics_device_text(adapter), static_cast<int>(i));
        if (c.saved_device_disp && c.saved_device_guid &&
            *c.saved_device_disp == adapter.monitor_id && *c.saved_device_guid == adapter.guid) {
            devices->setCurrentIndex(static_cast<int>(i));
            matched = true;
        }
    }
    if (!matched && c.saved_device_disp && c.saved_device_guid) {
        devices->insertItem(0, QStringLiteral("(Previously saved device, no longer detected)"), -1);
        devices->setCurrentIndex(0);
    }
    devices->setPlaceholderText(devices->count() == 0 ? QStringLiteral("(No graphics devices found)")
                                                      : QString());
    devices->updateGeometry();
    lay_out_now(devices, this);
    fill_resolutions();
}

void settings_main_widget::fill_resolutions()
{
    settings_controls& c = *controls_;
    QComboBox* presets = c.resolution_preset;
    const QSignalBlocker blocker(presets);
    presets->clear();

    bool matched = false;
    if (const auto* adapter = c.current_adapter()) {
        for (std::size_t j = 0; j < adapter->modes.size(); ++j) {
            const auto& mode = adapter->modes[j];
            presets->addItem(resolution_text(mode), static_cast<int>(j));
            if (c.saved_size && c.saved_size->width() == to_int(mode.width) &&
                c.saved_size->height() == to_int(mode.height)) {
                presets->setCurrentIndex(static_cast<int>(j));
                matched = true;
            }
        }
    }
    presets->addItem(QStringLiteral("Custom..."), -1);
    if (!matched && c.saved_size) presets->setCurrentIndex(presets->count() - 1);

    {
        const QSignalBlocker width_blocker(c.resolution_width);
        const QSignalBlocker height_blocker(c.resolution_height);
        c.resolution_width->setRange(min_width, max_size);
        c.resolution_height->setRange(min_height, max_size);
    }
    presets->updateGeometry();
    lay_out_now(presets, this);
    apply_resolution(!matched);
}

void settings_main_widget::apply_resolution(bool use_saved)
{
    settings_controls& c = *controls_;
    const QSignalBlocker width_blocker(c.resolution_width);
    const QSignalBlocker height_blocker(c.resolution_height);

    const auto* adapter = c.current_adapter();
    const auto mode_index =
        adapter && c.resolution_preset->currentIndex() >= 0
            ? index_in(c.resolution_preset->currentData(), adapter->modes.size())
            : std::nullopt;
    if (mode_index) {
        const auto& mode = adapter->modes[*mode_index];
        c.resolution_width->setValue(to_int(mode.width));
        c.resolution_height->setValue(to_int(mode.height));
    } else if (use_saved && c.saved_size) {
        c.resolution_width->setValue(c.saved_size->width());
        c.resolution_height->setValue(c.saved_size->height());
    }
}

void settings_main_widget::mark_custom_resolution()
{
    QComboBox* presets = controls_->resolution_preset;
    const QSignalBlocker blocker(presets);
    presets->setCurrentIndex(presets->count() - 1);
}

} // namespace morvek::gui
