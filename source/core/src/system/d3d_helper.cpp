/*
 * Builds the settings page's adapter list from an adapter_source. create() opens the source and
 * keeps it in the pimpl. enumerate_adapters() then asks for each adapter's identity, first display
 * and modes, in that order, and copies them into adapter_info records.
 */
#include "core/src/system/d3d_helper.h"

#include "utils/src/format.h"
#include "utils/src/log/log.h"

namespace morvek::core {

struct d3d_helper::impl {
    std::unique_ptr<adapter_source> source;
};

d3d_helper::d3d_helper(std::unique_ptr<impl> implementation) : impl_(std::move(implementation)) {}
d3d_helper::d3d_helper(d3d_helper&&) noexcept = default;
d3d_helper& d3d_helper::operator=(d3d_helper&&) noexcept = default;
d3d_helper::~d3d_helper() = default;

// A null source and a failed open() both give the same error and differ only in the logged
// message.
utils::result<d3d_helper> d3d_helper::create(std::unique_ptr<adapter_source> source)
{
    if (!source) {
        MORVEK_LOG_ERROR("No graphics adapter source is available");
        return utils::fail(utils::error::win32_object_failed);
    }
    if (const adapter_status status = source->open(); status != adapter_status_ok) {
        MORVEK_LOG_ERROR("Opening the graphics adapters returned {}", status);
        return utils::fail(utils::error::win32_object_failed);
    }
    auto implementation = std::make_unique<impl>();
    implementation->source = std::move(source);
    return d3d_helper(std::move(implementation));
}

// Each field is zero-padded to its width. For example, data1 = 0x1A becomes "0000001a", and the
// eight data4 bytes form the last two groups of 4 and 12 digits.
std::string d3d_helper::guid_text(const adapter_guid& guid)
{
    const auto& d = guid.data4;
    return utils::format("{}{:08x}-{:04x}-{:04x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}{}",
                         "", guid.data1, guid.data2, guid.data3, d[0], d[1], d[2], d[3], d[4], d[5],
                         d[6], d[7], "");
}

namespace {

// Raw values 1 and 2 pass through unchanged; every other value, such as 3, becomes 0.
std::uint32_t known_scan_line_ordering(std::uint32_t raw)
{
    return raw == 1 || raw == 2 ? raw : 0;
}

} // namespace

std::vector<d3d_helper::adapter_info> d3d_helper::enumerate_adapters() const
{
    std::vector<adapter_info> adapters;
    adapter_source& source = *impl_->source;
    const std::uint32_t count = source.adapter_count();
    for (std::uint32_t adapter = 0; adapter < count; ++adapter) {
        const auto identifier = source.identify(adapter);
        // A failed adapter is skipped without ending the loop, so later adapters are still listed
        // under their own indices.
        if (!identifier) {
            MORVEK_LOG_WARNING("Failed to obtain information about adapter #{}: Error {:#x}",
                               adapter, identifier.error());
            continue;
        }
        adapter_info info;
        info.guid = guid_text(identifier->device_identifier);
        info.device_name = identifier->device_name;
        info.description = identifier->description;
        info.vendor_id = identifier->vendor_id;
        info.device_id = identifier->device_id;
        info.subsys_id = identifier->subsys_id;
        info.whql_level = identifier->whql_level;
        info.driver = identifier->driver;
        // For example, 0x0001'0002'0003'0004 keeps 0x0003'0004.
        info.driver_version = identifier->driver_version & 0xffff'ffffu;
        info.revision = identifier->revision;

        // The display is looked up by the identifier's device name. With no display, the whole
        // adapter is dropped, including its modes, which have not been read yet.
        const auto display = source.first_display(identifier->device_name);
        if (!display) {
            MORVEK_LOG_WARNING("Failed to obtain information about the display for adapter #{}",
                               adapter);
            continue;
        }
        info.monitor_string = display->device_string;
        info.monitor_name = display->device_name;
        info.monitor_id = display->device_id;
        info.monitor_key = display->device_key;

        const std::uint32_t mode_count = source.mode_count(adapter);
        for (std::uint32_t index = 0; index < mode_count; ++index) {
            const auto mode = source.mode(adapter, index);
            // An unreadable mode is left out while the rest of that adapter's modes are still
            // collected.
            if (!mode) {
                MORVEK_LOG_WARNING("Failed to obtain information for mode #{} of adapter #{}: "
                                   "Error {:#x}",
                                   index, adapter, mode.error());
                continue;
            }
            // The initialiser follows display_mode's field order, so the scan-line ordering comes
            // before the refresh rate, unlike in adapter_mode.
            info.modes.push_back({mode->width, mode->height,
                                  known_scan_line_ordering(mode->scan_line_ordering),
                                  mode->refresh_rate, mode->format});
        }
        adapters.push_back(std::move(info));
    }
    return adapters;
}

} // namespace morvek::core
