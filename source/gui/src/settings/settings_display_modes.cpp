/*
 * Turns the display modes and adapters reported by core::d3d_helper into resolution presets and
 * list texts for the graphics settings. sort_and_thin_modes sorts with display_mode_order, then
 * keeps only the first mode of each run of equal width and height. That thinning works only
 * because the order keeps modes of one size next to each other. The text helpers turn adapter and
 * mode fields into combo box entries, and short_device_name trims the device path first.
 */
#include "gui/src/settings/settings_display_modes.h"

#include "utils/src/format.h"
#include "utils/src/text.h"

#include <algorithm>
#include <cstdint>

namespace morvek::gui {

bool display_mode_order::operator()(const core::d3d_helper::display_mode& a,
                                    const core::d3d_helper::display_mode& b) const noexcept
{
    // 64-bit, so that no reported size can overflow the product.
    const std::int64_t area_a = std::int64_t{a.width} * a.height;
    const std::int64_t area_b = std::int64_t{b.width} * b.height;
    // Example: 1280 x 1024 (area 1310720) sorts before 1920 x 1080 (area 2073600), whatever their
    // refresh rates.
    if (area_a != area_b) return area_a < area_b;
    // Without these two, sizes that share an area (1600 x 900 and 1200 x 1200) could interleave by
    // refresh rate, and thinning would then keep one of them twice.
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    const bool progressive_a = a.scan_line_ordering == 1;
    const bool progressive_b = b.scan_line_ordering == 1;
    if (progressive_a != progressive_b) return progressive_a;
    // Descending, so within one size and scan-line kind, 144 Hz comes before 60 Hz.
    if (a.refresh_rate != b.refresh_rate) return a.refresh_rate > b.refresh_rate;
    return a.format > b.format;
}

void sort_and_thin_modes(std::vector<core::d3d_helper::display_mode>& modes)
{
    std::ranges::sort(modes, display_mode_order{});
    // The predicate compares only width and height, so a run such as 1920 x 1080 at 144, 120 and
    // 60 Hz keeps just its first element. An empty vector passes through unchanged.
    const auto tail = std::ranges::unique(modes, [](const auto& kept, const auto& next) {
        return kept.width == next.width && kept.height == next.height;
    });
    // ranges::unique only moves the kept modes to the front; the leftover tail must be erased to
    // shrink the vector.
    modes.erase(tail.begin(), tail.end());
}

std::string_view short_device_name(std::string_view device_name) noexcept
{
    constexpr std::string_view prefix = "\\\\.\\";
    if (device_name.starts_with(prefix)) device_name.remove_prefix(prefix.size());
    // The result views the caller's characters, so it is valid only as long as the argument's
    // storage is.
    return device_name;
}

QString graphics_device_text(const core::d3d_helper::adapter_info& adapter)
{
    return utils::to_qstring(utils::format("{}: {} ({})", adapter.description,
                                           adapter.monitor_string,
                                           short_device_name(adapter.device_name)));
}

QString resolution_text(const core::d3d_helper::display_mode& mode)
{
    return utils::to_qstring(utils::format("{} x {}", mode.width, mode.height));
}

} // namespace morvek::gui
