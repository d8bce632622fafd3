#pragma once

#include "core/src/system/d3d_helper.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace morvek::gui {

// The order of the resolution presets: growing area; for one area, by width and then height, so
// that modes of one size stay together; for one size, progressive before other scan-line orderings,
// higher refresh rate first, then the greater format value.
struct display_mode_order {
    bool operator()(const core::d3d_helper::display_mode& a,
                    const core::d3d_helper::display_mode& b) const noexcept;
};

// Sorts the modes and keeps one per size: the first of each run of equal width and height, which is
// the best mode of that size.
void sort_and_thin_modes(std::vector<core::d3d_helper::display_mode>& modes);

// The adapter's device name without the "\\.\" prefix of display device paths.
std::string_view short_device_name(std::string_view device_name) noexcept;

// The text of the adapter's entry in the graphics-device list: "description: monitor (name)".
QString graphics_device_text(const core::d3d_helper::adapter_info& adapter);

// The text of a resolution preset: "width x height".
QString resolution_text(const core::d3d_helper::display_mode& mode);

} // namespace morvek::gui
