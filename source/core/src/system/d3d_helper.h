#pragma once

#include "core/src/system/adapter_source.h"
#include "utils/src/error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvek::core {

// Lists the graphics adapters, the display attached to each and the display modes each offers,
// for the graphics-device and resolution choice of the settings page. A helper is made for one
// refresh of that list and destroyed right after, so nothing of the platform's graphics stack is
// held while the page is shown.
class d3d_helper {
public:
    // The desktop surface format; the only one whose modes are listed.
    static constexpr std::uint32_t format_x8r8g8b8 = 22;

    struct display_mode {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        // 1 progressive, 2 interlaced, 0 anything else.
        std::uint32_t scan_line_ordering = 0;
        std::uint32_t refresh_rate = 0;
        std::uint32_t format = 0;

        friend bool operator==(const display_mode&, const display_mode&) = default;
    };

    struct adapter_info {
        // 8-4-4-4-12 lower-case hex digits, no braces: the value saved as the device GUID.
        std::string guid;
        std::string device_name;
        std::string description;
        std::uint32_t vendor_id = 0;
        std::uint32_t device_id = 0;
        std::uint32_t subsys_id = 0;
        std::uint32_t whql_level = 0;
        std::string driver;
        // The low 32 bits of the driver version.
        std::uint64_t driver_version = 0;
        std::uint32_t revision = 0;
        std::string monitor_string;
        std::string monitor_name;
        // The value saved as the display device.
        std::string monitor_id;
        std::string monitor_key;
        // In the order the source enumerates them.
        std::vector<display_mode> modes;
    };

    // A ready helper, or win32_object_failed (logged) when there is no source or it cannot be
    // opened.
    static utils::result<d3d_helper> create(std::unique_ptr<adapter_source> source);

    d3d_helper(d3d_helper&&) noexcept;
    d3d_helper& operator=(d3d_helper&&) noexcept;
    ~d3d_helper();

    // Every adapter that could be described, in adapter order. Adapters whose identity or display
    // cannot be read are left out, and so are unreadable modes; each omission is logged.
    std::vector<adapter_info> enumerate_adapters() const;

    // The text form of an adapter's GUID.
    static std::string guid_text(const adapter_guid& guid);

private:
    struct impl;
    explicit d3d_helper(std::unique_ptr<impl> implementation);

    std::unique_ptr<impl> impl_;
};

} // namespace morvek::core
