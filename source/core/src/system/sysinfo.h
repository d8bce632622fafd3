#pragma once

#include <QOperatingSystemVersion>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace morvek::core {

// The launcher's own version and what it runs on, found once at construction.
class sysinfo {
public:
    // Support status of the operating system.
    static constexpr std::uint32_t support_unknown = 0;
    static constexpr std::uint32_t supported = 1;
    static constexpr std::uint32_t unsupported = 2;

    // (OS name, OS version, support status, end-of-support date "YYYY-MM-DD")
    using os_description =
        std::tuple<std::string, std::string, std::uint32_t, std::optional<std::string>>;
    // (release name, support status, end-of-support date)
    using release = std::tuple<std::string, std::uint32_t, std::optional<std::string>>;
    // The text Wine reports, or nothing when not under Wine.
    using wine_probe = std::function<std::optional<std::string>()>;

    // The running system, with the platform's Wine probe.
    sysinfo();
    // A given system and probe, for tests.
    sysinfo(const QOperatingSystemVersion& os, const wine_probe& probe);

    std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> launcher_version() const;
    std::string version_suffix() const;
    std::string os_name() const;
    std::string os_version() const;
    std::pair<std::uint32_t, std::optional<std::string>> os_support() const;

    // "5.0.10"
    std::string version_text() const;
    // "Quilmar-Launcher v.5.0.10 (Windows; Windows 11 (23H2))"
    std::string user_agent() const;

    static std::optional<os_description> detect_os(const QOperatingSystemVersion& os);
    static std::optional<os_description> detect_os(const QOperatingSystemVersion& os,
                                                   const wine_probe& probe);
    static std::optional<release> windows_release(const QOperatingSystemVersion& os);
    static std::optional<release> wine_version();
    static std::optional<release> wine_version(const wine_probe& probe);

    // What Qt can tell of a system the detection does not know (a native Linux build): its
    // kernel and product names, without a support verdict.
    static std::optional<os_description> describe_unidentified_system();

private:
    void apply(const std::optional<os_description>& description);

    std::uint32_t major_ = 5;
    std::uint32_t minor_ = 0;
    std::uint32_t patch_ = 10;
    std::string version_suffix_;
    std::string os_name_ = "Unknown";
    std::string os_version_ = "Unknown";
    std::uint32_t os_support_ = support_unknown;
    std::optional<std::string> os_end_of_support_;
};

} // namespace morvek::core
