/*
 * Works out the launcher's version text, its user agent, and the operating system it runs on, with
 * a support verdict and an end-of-support date. detect_os chooses a branch by Qt's OS type. For
 * Windows it combines windows_release, which walks a newest-first table of build thresholds, with
 * wine_version, which asks a probe for Wine's text. Each constructor hands the chosen description
 * to apply, which overwrites the "Unknown" defaults. The default constructor falls back to
 * QSysInfo's kernel and product names when detection gives nothing.
 */
#include "core/src/system/sysinfo.h"

#include "platform/src/wine.h"
#include "utils/src/format.h"

#include <QSysInfo>

#include <array>
#include <tuple>

namespace morvek::core {

namespace {

using qv = QOperatingSystemVersion;

// One table row: the lowest version that counts as this release, its display name, its support
// status, and its end-of-support date (nullptr when the row gives none).
struct windows_threshold {
    qv at_least;
    const char* name;
    std::uint32_t support;
    const char* end_of_support;
};

// Newest first: the first threshold the running version reaches names its release.
const std::array<windows_threshold, 21> windows_releases{{
    {qv(qv::Windows, 10, 0, 26100), "Windows 11 (24H2)", sysinfo::supported, nullptr},
    {qv(qv::Windows, 10, 0, 22631), "Windows 11 (23H2)", sysinfo::supported, nullptr},
    {qv::Windows11_22H2, "Windows 11 (22H2)", sysinfo::unsupported, "2024-10-08"},
    {qv::Windows11, "Windows 11 (21H2)", sysinfo::unsupported, "2023-10-10"},
    {qv::Windows10_22H2, "Windows 10 (22H2)", sysinfo::supported, nullptr},
    {qv::Windows10_21H2, "Windows 10 (21H2)", sysinfo::unsupported, "2023-06-13"},
    {qv::Windows10_21H1, "Windows 10 (21H1)", sysinfo::unsupported, "2022-12-13"},
    {qv::Windows10_20H2, "Windows 10 (20H2)", sysinfo::unsupported, "2022-05-10"},
    {qv::Windows10_2004, "Windows 10 (20H1)", sysinfo::unsupported, "2021-12-14"},
    {qv::Windows10_1909, "Windows 10 (19H2)", sysinfo::unsupported, "2021-05-11"},
    {qv::Windows10_1903, "Windows 10 (19H1)", sysinfo::unsupported, "2020-12-08"},
    {qv::Windows10_1809, "Windows 10 (Redstone 5)", sysinfo::unsupported, "2020-11-10"},
    {qv(qv::Windows, 10, 0, 17134), "Windows 10 (Redstone 4)", sysinfo::unsupported,
     "2019-11-12"},
    {qv(qv::Windows, 10, 0, 16299), "Windows 10 (Fall Creators Update)",
     sysinfo::unsupported, "2019-04-09"},
    {qv(qv::Windows, 10, 0, 15063), "Windows 10 (Creators Update)",
     sysinfo::unsupported, "2018-10-09"},
    {qv(qv::Windows, 10, 0, 14393), "Windows 10 (Anniversary Update)",
     sysinfo::unsupported, "2018-04-10"},
    {qv(qv::Windows, 10, 0, 10586), "Windows 10 (November Update)",
     sysinfo::unsupported, "2017-10-10"},
    {qv::Windows10, "Windows 10 (RTM)", sysinfo::unsupported, "2017-05-09"},
    {qv::Windows8_1, "Windows 8.1", sysinfo::unsupported, "2018-01-09"},
    {qv::Windows8, "Windows 8", sysinfo::unsupported, "2016-01-12"},
    {qv::Windows7, "Windows 7", sysinfo::unsupported, "2015-01-13"},
}};

// Same type, then major, minor and build in turn; an unspecified part (-1) is lower than any real
// one, so the threshold 10 holds for every 10.x.y. Qt's own operators would take it as equal to
// anything, which puts a version without a build above every build of its minor.
bool at_least(const qv& os, const qv& threshold)
{
    // A version of another type never reaches a Windows threshold.
    if (os.type() != threshold.type()) return false;
    const auto parts = [](const qv& v) {
        // Tuples compare part by part from the left. For example, (10,0,22631) against
        // (10,0,26100) is decided by the build and gives false, and (10,-1,-1) is below (10,0,0).
        return std::tuple(v.majorVersion(), v.minorVersion(), v.microVersion());
    };
    return parts(os) >= parts(threshold);
}

// Strictly higher, because the threshold does not reach os: 10.0.26200 is above 10.0.26100, while
// 10.0.26100 itself is not.
bool above(const qv& os, const qv& threshold)
{
    return os.type() == threshold.type() && !at_least(threshold, os);
}

// Gives a name with an empty version text and no end date, marked unsupported; each non-Windows
// type that detect_os knows goes through here.
std::optional<sysinfo::os_description> not_windows(const char* name)
{
    return sysinfo::os_description{name, "", sysinfo::unsupported, std::nullopt};
}

} // namespace

sysinfo::sysinfo()
{
    // detect_os gives nothing for types it has no case for; QSysInfo's names are tried next, and
    // if those fail too, apply keeps the defaults.
    auto description = detect_os(QOperatingSystemVersion::current());
    if (!description) description = describe_unidentified_system();
    apply(description);
}

sysinfo::sysinfo(const QOperatingSystemVersion& os, const wine_probe& probe)
{
    // There is no QSysInfo fallback here, so an unmatched type leaves both names "Unknown".
    apply(detect_os(os, probe));
}

void sysinfo::apply(const std::optional<os_description>& description)
{
    if (!description) return;
    const auto& [name, version, support, end_of_support] = *description;
    os_name_ = name;
    // An empty version text, as the non-Windows and bare Windows cases give, keeps "Unknown", so
    // the user agent reads e.g. "(Macintosh; Unknown)".
    if (!version.empty()) os_version_ = version;
    os_support_ = support;
    os_end_of_support_ = end_of_support;
}

std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> sysinfo::launcher_version() const
{
    return {major_, minor_, patch_};
}

std::string sysinfo::version_suffix() const
{
    return version_suffix_;
}

std::string sysinfo::os_name() const
{
    return os_name_;
}

std::string sysinfo::os_version() const
{
    return os_version_;
}

std::pair<std::uint32_t, std::optional<std::string>> sysinfo::os_support() const
{
    return {os_support_, os_end_of_support_};
}

std::string sysinfo::version_text() const
{
    // The suffix follows the patch number directly, so 5, 0, 10 with an empty suffix give 5.0.10.
    return utils::format("{:d}.{:d}.{:d}{}", major_, minor_, patch_, version_suffix_);
}

std::string sysinfo::user_agent() const
{
    // In the Wine case the parentheses hold "Wine" and the Windows release, followed by the
    // probe's text in brackets.
    return utils::format("{} v.{} ({}; {})", "Quilmar-Launcher", version_text(), os_name_,
                         os_version_);
}

std::optional<sysinfo::os_description> sysinfo::detect_os(const QOperatingSystemVersion& os)
{
    return detect_os(os, platform::wine_version);
}

std::optional<sysinfo::os_description> sysinfo::detect_os(const QOperatingSystemVersion& os,
                                                          const wine_probe& probe)
{
    switch (os.type()) {
    case QOperatingSystemVersion::Windows: {
        // Both are looked up first because Wine also reports a Windows version. When both answer,
        // the system is called Wine, with the release in its version text and Wine's verdict
        // (supported, no date) in place of the release's.
        const auto wine = wine_version(probe);
        const auto windows = windows_release(os);
        if (windows && wine) {
            const auto& [wine_text, wine_support, wine_date] = *wine;
            return os_description{"Wine",
                                  utils::format("{} [{}]", std::get<0>(*windows), wine_text),
                                  wine_support, wine_date};
        }
        if (windows) {
            const auto& [name, support, date] = *windows;
            return os_description{"Windows", name, support, date};
        }
        // Wine without a known release (e.g. reporting 11 or later) is taken as supported; a
        // Windows of unknown release gets support_unknown and an empty version.
        if (wine) return os_description{"Wine", std::get<0>(*wine), supported, std::nullopt};
        return os_description{"Windows", "", support_unknown, std::nullopt};
    }
    case QOperatingSystemVersion::MacOS:
        return not_windows("Macintosh");
    case QOperatingSystemVersion::IOS:
        return not_windows("iOS");
    case QOperatingSystemVersion::TvOS:
        return not_windows("tvOS");
    case QOperatingSystemVersion::WatchOS:
        return not_windows("watchOS");
    case QOperatingSystemVersion::Android:
        return not_windows("Android");
    // Any other type, such as Qt's Unknown, gives no description.
    default:
        return std::nullopt;
    }
}

std::optional<sysinfo::release> sysinfo::windows_release(const QOperatingSystemVersion& os)
{
    // Releases from 11 on are not Windows as this table knows it.
    if (at_least(os, qv(qv::Windows, 11))) return std::nullopt;
    // A build past the newest threshold is taken as a later Windows 11 release without a verdict;
    // 10.0.26100 itself falls through to the table.
    if (above(os, qv(qv::Windows, 10, 0, 26100)))
        return release{"Windows 11 (unknown release)", support_unknown, std::nullopt};
    // The table is newest first, so the first threshold reached is the highest one the version
    // meets: 10.0.22635 misses 26100, then reaches 22631 and is named 23H2.
    for (const auto& threshold : windows_releases) {
        if (at_least(os, threshold.at_least)) {
            std::optional<std::string> date;
            // The row's nullptr becomes an empty optional, never an empty string.
            if (threshold.end_of_support) date = threshold.end_of_support;
            return release{threshold.name, threshold.support, date};
        }
    }
    // A version below the oldest threshold gives nothing.
    return std::nullopt;
}

std::optional<sysinfo::release> sysinfo::wine_version()
{
    return wine_version(platform::wine_version);
}

std::optional<sysinfo::release> sysinfo::wine_version(const wine_probe& probe)
{
    // An empty probe counts as not running under Wine.
    const auto text = probe ? probe() : std::nullopt;
    if (!text) return std::nullopt;
    return release{utils::format("wine {}", *text), supported, std::nullopt};
}

std::optional<sysinfo::os_description> sysinfo::describe_unidentified_system()
{
    auto kernel = QSysInfo::kernelType().toStdString();
    // An empty or "unknown" kernel type gives nothing, so the caller keeps its defaults.
    if (kernel.empty() || kernel == "unknown") return std::nullopt;
    // Only an ASCII lowercase first letter is raised, so "linux" becomes "Linux".
    if (kernel[0] >= 'a' && kernel[0] <= 'z') kernel[0] = static_cast<char>(kernel[0] - 'a' + 'A');
    return os_description{kernel, QSysInfo::prettyProductName().toStdString(), support_unknown,
                          std::nullopt};
}

} // namespace morvek::core
