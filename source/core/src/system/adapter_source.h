#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvek::core {

// A status of the platform's adapter queries: 0 is success, anything else the platform's own
// failure code (an HRESULT where there is one), logged as a signed hexadecimal number.
using adapter_status = std::int32_t;

inline constexpr adapter_status adapter_status_ok = 0;
// The generic failure of sources whose platform has no codes of its own.
inline constexpr adapter_status adapter_status_failed = -1;

// An adapter's identity in the layout of a Windows GUID, so that its text form is the same on every
// platform and a saved device is found again.
struct adapter_guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};

// What an adapter says about itself.
struct adapter_identifier {
    std::string driver;
    std::string description;
    // A display device name such as "\\.\DISPLAY1" on Windows; the screen's name elsewhere.
    std::string device_name;
    std::uint64_t driver_version = 0;
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    std::uint32_t subsys_id = 0;
    std::uint32_t revision = 0;
    adapter_guid device_identifier;
    std::uint32_t whql_level = 0;
};

// The first display attached to an adapter.
struct display_device_info {
    std::string device_name;
    std::string device_string;
    // Stable across runs: it is what the settings store to find the display again.
    std::string device_id;
    std::string device_key;
};

// One display mode as the platform reports it; scan_line_ordering is the platform's raw value.
struct adapter_mode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh_rate = 0;
    std::uint32_t format = 0;
    std::uint32_t scan_line_ordering = 0;
};

// The machine's graphics adapters, as the settings page lists them. One source serves one
// enumeration: it is opened, asked, and destroyed. Direct3D 9Ex on Windows, the screens Qt reports
// elsewhere, and a scripted fake in tests.
class adapter_source {
public:
    adapter_source() = default;
    virtual ~adapter_source() = default;
    adapter_source(const adapter_source&) = delete;
    adapter_source& operator=(const adapter_source&) = delete;

    // Makes the source ready; a failure status means there is nothing to enumerate.
    virtual adapter_status open() = 0;
    virtual std::uint32_t adapter_count() = 0;
    virtual std::expected<adapter_identifier, adapter_status> identify(std::uint32_t adapter) = 0;
    // The first display device of the adapter named device_name, or nothing when none is attached.
    virtual std::optional<display_device_info> first_display(const std::string& device_name) = 0;
    // Modes are offered in the desktop format (X8R8G8B8) only.
    virtual std::uint32_t mode_count(std::uint32_t adapter) = 0;
    virtual std::expected<adapter_mode, adapter_status> mode(std::uint32_t adapter,
                                                             std::uint32_t index) = 0;
};

// Makes a fresh source for each enumeration.
using adapter_source_factory = std::function<std::unique_ptr<adapter_source>()>;

} // namespace morvek::core
