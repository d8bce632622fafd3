/*
 * Tests sysinfo, which is built from a QOperatingSystemVersion and a wine probe, a callable that
 * returns the Wine version text or nothing. A parameterised table fixes what os_name, os_version
 * and os_support must report for each input system. It pairs every Windows release threshold with
 * the build just below it. Other tests cover the launcher version and user agent, the static
 * wine_version, and a sysinfo default-constructed on the host running the tests. Because the probe
 * is passed in, Wine detection runs the same way on any machine.
 */
#include "core/src/system/sysinfo.h"

#include <gtest/gtest.h>

#include <QSysInfo>

#include <optional>
#include <string>

namespace {

using morvek::core::sysinfo;
using qv = QOperatingSystemVersion;

// A probe that finds no Wine, so only the reported system decides the name and release.
sysinfo::wine_probe no_wine()
{
    return [] { return std::optional<std::string>(); };
}

// A probe that always reports the given Wine version; the lambda holds its own copy of the text.
sysinfo::wine_probe wine(std::string text)
{
    return [text] { return std::optional<std::string>(text); };
}

// One expected detection: name labels the generated test case, os and under_wine are the inputs,
// and the other fields are what the three accessors must return.
struct os_row {
    const char* name;
    qv os;
    bool under_wine;
    std::string os_name;
    std::string os_version;
    // First element of the os_support pair. In the rows, 0 goes with systems left unnamed or
    // Linux, 1 with current releases and with any Wine, and 2 with dated releases and the other
    // non-Windows systems.
    std::uint32_t support;
    std::optional<std::string> end_of_support;
};

class detection : public ::testing::TestWithParam<os_row> {};

TEST_P(detection, names_the_system_and_its_support)
{
    const auto& row = GetParam();
    // Every Wine row uses the same version text "9.0", which is why those rows expect "[wine 9.0]"
    // or "wine 9.0".
    const sysinfo info(row.os, row.under_wine ? wine("9.0") : no_wine());
    EXPECT_EQ(info.os_name(), row.os_name);
    EXPECT_EQ(info.os_version(), row.os_version);
    // Level and end date are compared together, so a right level with a wrong date still fails.
    EXPECT_EQ(info.os_support(), std::make_pair(row.support, row.end_of_support));
}

// Minor and build default to -1, which QOperatingSystemVersion treats as unspecified; the
// w10_no_build and w8 rows rely on this to test versions without a build number.
qv windows(int major, int minor = -1, int build = -1)
{
    return qv(qv::Windows, major, minor, build);
}

// The empty end-of-support value shared by rows that have no date.
const std::optional<std::string> none;

// Each threshold of the release table with the build just below it, which belongs to the release
// before; then the systems that are not Windows and Wine.
INSTANTIATE_TEST_SUITE_P(
    table, detection,
    ::testing::Values(
        os_row{"w11_major", windows(11, 0, 0), false, "Windows", "Unknown", 0, none},
        os_row{"w10_above_24h2", windows(10, 0, 26200), false, "Windows",
               "Windows 11 (unknown release)", 0, none},
        os_row{"w10_26101", windows(10, 0, 26101), false, "Windows", "Windows 11 (unknown release)",
               0, none},
        os_row{"w11_24h2", windows(10, 0, 26100), false, "Windows", "Windows 11 (24H2)", 1, none},
        os_row{"w11_26099", windows(10, 0, 26099), false, "Windows", "Windows 11 (23H2)", 1, none},
        os_row{"w11_23h2", windows(10, 0, 22631), false, "Windows", "Windows 11 (23H2)", 1, none},
        os_row{"w11_22630", windows(10, 0, 22630), false, "Windows", "Windows 11 (22H2)", 2,
               "2024-10-08"},
        os_row{"w11_22h2", windows(10, 0, 22621), false, "Windows", "Windows 11 (22H2)", 2,
               "2024-10-08"},
        os_row{"w11_22620", windows(10, 0, 22620), false, "Windows", "Windows 11 (21H2)", 2,
               "2023-10-10"},
        os_row{"w11_21h2", windows(10, 0, 22000), false, "Windows", "Windows 11 (21H2)", 2,
               "2023-10-10"},
        os_row{"w10_21999", windows(10, 0, 21999), false, "Windows", "Windows 10 (22H2)", 1, none},
        os_row{"w10_22h2", windows(10, 0, 19045), false, "Windows", "Windows 10 (22H2)", 1, none},
        os_row{"w10_21h2", windows(10, 0, 19044), false, "Windows", "Windows 10 (21H2)", 2,
               "2023-06-13"},
        os_row{"w10_21h1", windows(10, 0, 19043), false, "Windows", "Windows 10 (21H1)", 2,
               "2022-12-13"},
        os_row{"w10_20h2", windows(10, 0, 19042), false, "Windows", "Windows 10 (20H2)", 2,
               "2022-05-10"},
        os_row{"w10_20h1", windows(10, 0, 19041), false, "Windows", "Windows 10 (20H1)", 2,
               "2021-12-14"},
        os_row{"w10_19040", windows(10, 0, 19040), false, "Windows", "Windows 10 (19H2)", 2,
               "2021-05-11"},
        os_row{"w10_19h2", windows(10, 0, 18363), false, "Windows", "Windows 10 (19H2)", 2,
               "2021-05-11"},
        os_row{"w10_19h1", windows(10, 0, 18362), false, "Windows", "Windows 10 (19H1)", 2,
               "2020-12-08"},
        os_row{"w10_18361", windows(10, 0, 18361), false, "Windows", "Windows 10 (Redstone 5)", 2,
               "2020-11-10"},
        os_row{"w10_rs5", windows(10, 0, 17763), false, "Windows", "Windows 10 (Redstone 5)", 2,
               "2020-11-10"},
        os_row{"w10_17762", windows(10, 0, 17762), false, "Windows", "Windows 10 (Redstone 4)", 2,
               "2019-11-12"},
        os_row{"w10_rs4", windows(10, 0, 17134), false, "Windows", "Windows 10 (Redstone 4)", 2,
               "2019-11-12"},
        os_row{"w10_17133", windows(10, 0, 17133), false, "Windows",
               "Windows 10 (Fall Creators Update)", 2, "2019-04-09"},
        os_row{"w10_fall_creators", windows(10, 0, 16299), false, "Windows",
               "Windows 10 (Fall Creators Update)", 2, "2019-04-09"},
        os_row{"w10_16298", windows(10, 0, 16298), false, "Windows", "Windows 10 (Creators Update)",
               2, "2018-10-09"},
        os_row{"w10_creators", windows(10, 0, 15063), false, "Windows",
               "Windows 10 (Creators Update)", 2, "2018-10-09"},
        os_row{"w10_15062", windows(10, 0, 15062), false, "Windows",
               "Windows 10 (Anniversary Update)", 2, "2018-04-10"},
        os_row{"w10_anniversary", windows(10, 0, 14393), false, "Windows",
               "Windows 10 (Anniversary Update)", 2, "2018-04-10"},
        os_row{"w10_14392", windows(10, 0, 14392), false, "Windows", "Windows 10 (November Update)",
               2, "2017-10-10"},
        os_row{"w10_november", windows(10, 0, 10586), false, "Windows",
               "Windows 10 (November Update)", 2, "2017-10-10"},
        os_row{"w10_10585", windows(10, 0, 10585), false, "Windows", "Windows 10 (RTM)", 2,
               "2017-05-09"},
        os_row{"w10_rtm", windows(10, 0, 10240), false, "Windows", "Windows 10 (RTM)", 2,
               "2017-05-09"},
        os_row{"w10_no_build", windows(10), false, "Windows", "Windows 10 (RTM)", 2, "2017-05-09"},
        os_row{"w8_1_last_build", windows(6, 3, 99999), false, "Windows", "Windows 8.1", 2,
               "2018-01-09"},
        os_row{"w8_1", windows(6, 3), false, "Windows", "Windows 8.1", 2, "2018-01-09"},
        os_row{"w8_last_build", windows(6, 2, 9999), false, "Windows", "Windows 8", 2, "2016-01-12"},
        os_row{"w8", windows(6, 2), false, "Windows", "Windows 8", 2, "2016-01-12"},
        os_row{"w7", windows(6, 1, 7601), false, "Windows", "Windows 7", 2, "2015-01-13"},
        os_row{"vista", windows(6, 0, 6002), false, "Windows", "Unknown", 0, none},
        os_row{"macos", qv(qv::MacOS, 14, 0), false, "Macintosh", "Unknown", 2, none},
        os_row{"ios", qv(qv::IOS, 17), false, "iOS", "Unknown", 2, none},
        os_row{"tvos", qv(qv::TvOS, 17), false, "tvOS", "Unknown", 2, none},
        os_row{"watchos", qv(qv::WatchOS, 10), false, "watchOS", "Unknown", 2, none},
        os_row{"android", qv(qv::Android, 14), false, "Android", "Unknown", 2, none},
        os_row{"unknown_type", qv(qv::Unknown, 6, 1), false, "Unknown", "Unknown", 0, none},
        os_row{"macos_with_wine_probe", qv(qv::MacOS, 14, 0), true, "Macintosh", "Unknown", 2, none},
        os_row{"wine_on_supported_release", windows(10, 0, 19045), true, "Wine",
               "Windows 10 (22H2) [wine 9.0]", 1, none},
        os_row{"wine_on_release_out_of_support", windows(6, 1, 7601), true, "Wine",
               "Windows 7 [wine 9.0]", 1, none},
        os_row{"wine_on_unknown_release", windows(5, 1, 2600), true, "Wine", "wine 9.0", 1, none},
        os_row{"wine_on_windows_eleven_major", windows(11), true, "Wine", "wine 9.0", 1, none}),
    [](const auto& info) { return std::string(info.param.name); });

// The user agent is the launcher name, "v." and version_text, then the os_name and os_version in
// parentheses. For example, build 22631 gives "Windows; Windows 11 (23H2)".
TEST(sysinfo, version_and_user_agent)
{
    const sysinfo info(windows(10, 0, 22631), no_wine());
    // The version is a tuple of unsigned parts; version_text joins them with dots, and the empty
    // suffix adds nothing after them.
    EXPECT_EQ(info.launcher_version(), std::make_tuple(5u, 0u, 10u));
    EXPECT_EQ(info.version_suffix(), "");
    EXPECT_EQ(info.version_text(), "5.0.10");
    EXPECT_EQ(info.user_agent(), "Quilmar-Launcher v.5.0.10 (Windows; Windows 11 (23H2))");

    // Under Wine the name part becomes "Wine" and the release text gains the "[wine 9.0]" suffix.
    const sysinfo under_wine(windows(10, 0, 19045), wine("9.0"));
    EXPECT_EQ(under_wine.user_agent(), "Quilmar-Launcher v.5.0.10 (Wine; Windows 10 (22H2) [wine 9.0])");

    // A system of unknown type with version 0 reports "Unknown" for both parts.
    const sysinfo unknown(qv(qv::Unknown, 0), no_wine());
    EXPECT_EQ(unknown.user_agent(), "Quilmar-Launcher v.5.0.10 (Unknown; Unknown)");
}

// wine_version shapes the probe's text as a release: "wine " plus the text, support level 1, and
// no end date. The same shape appears as the os_version of Wine rows whose Windows release is not
// in the table.
TEST(sysinfo, wine_probe_result_is_release_shaped)
{
    EXPECT_EQ(sysinfo::wine_version(wine("8.0.1")),
              sysinfo::release("wine 8.0.1", 1u, std::nullopt));
    EXPECT_EQ(sysinfo::wine_version(no_wine()), std::nullopt);
    // A default-constructed probe is an empty function; it must also yield nullopt rather than be
    // taken for Wine.
    EXPECT_EQ(sysinfo::wine_version(sysinfo::wine_probe()), std::nullopt);
}

// The no-argument forms use the host and the build's own probe, which must never report Wine here.
TEST(sysinfo, this_native_build_is_never_wine_and_names_its_system)
{
    EXPECT_EQ(sysinfo::wine_version(), std::nullopt);
    const sysinfo info;
    EXPECT_NE(info.os_name(), "Wine");
    // Only Linux hosts get the exact checks: name "Linux", level 0 with no end date, and some
    // non-empty release text. Other hosts get only the not-Wine check.
    if (QSysInfo::kernelType() == QLatin1StringView("linux")) {
        EXPECT_EQ(info.os_name(), "Linux");
        EXPECT_EQ(info.os_support(), std::make_pair(0u, std::optional<std::string>()));
        EXPECT_FALSE(info.os_version().empty());
    }
}

} // namespace
