/*
 * Tests component_version's report text and dirty mark, and that clientupdate_shortdata is known
 * to Qt's meta-type system and keeps its fields through a QVariant. A component_version takes an
 * id and a title; set_current gives the current version with a dirty flag, set_expected the
 * expected one, and report_text renders the title, both versions and a closing rule.
 */
#include "core/src/update/clientupdate_shortdata.h"
#include "core/src/config/component_version.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

#include <optional>
#include <string>

namespace {

using morvek::core::component_version;

// The 80 '=' characters and a newline close every report_text.
const std::string rule(80, '=');

struct report_row {
    const char* name;
    std::optional<std::string> current;
    bool dirty;
    std::optional<std::string> expected;
    std::string text;
};

class report : public ::testing::TestWithParam<report_row> {};

TEST_P(report, text_after_set_current)
{
    component_version version(0, "Game data");
    // set_current comes before set_expected, so a row's dirty flag is checked against the current
    // value alone.
    version.set_current(GetParam().current, GetParam().dirty);
    version.set_expected(GetParam().expected);
    EXPECT_EQ(version.report_text(), GetParam().text + rule + "\n");
    // Dirty counts only when a current version is given: a dirty flag with no current value leaves
    // is_dirty false.
    EXPECT_EQ(version.is_dirty(), GetParam().dirty && GetParam().current.has_value());
}

// A missing value prints as unknown, while an empty string counts as known and prints empty, e.g.
// "-dirty ()" for an empty dirty current and an empty expected.
INSTANTIATE_TEST_SUITE_P(
    table, report,
    ::testing::Values(
        report_row{"nothing_known", std::nullopt, false, std::nullopt,
                   "Game data:\nVersion: unknown (unknown)\n"},
        report_row{"current_only", "12", false, std::nullopt, "Game data:\nVersion: 12 (unknown)\n"},
        report_row{"dirty", "12", true, "13", "Game data:\nVersion: 12-dirty (13)\n"},
        report_row{"dirty_without_current_is_not_dirty", std::nullopt, true, "13",
                   "Game data:\nVersion: unknown (13)\n"},
        report_row{"empty_current_text_counts_as_known", "", true, "",
                   "Game data:\nVersion: -dirty ()\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(component_version, a_later_clean_current_clears_the_dirty_mark)
{
    component_version version(2, "Launcher");
    version.set_current("5.0.10", true);
    ASSERT_TRUE(version.is_dirty());
    // The dirty mark follows the latest set_current, so the same version set clean clears it.
    version.set_current("5.0.10", false);
    EXPECT_FALSE(version.is_dirty());
    EXPECT_EQ(version.id(), 2u);
}

TEST(clientupdate_shortdata, known_to_qt_by_its_full_name)
{
    // The registration must come first; fromName then finds the type under its name with the
    // namespace.
    morvek::core::register_clientupdate_shortdata_meta_type();
    EXPECT_EQ(QMetaType::fromName("morvek::core::clientupdate_shortdata"),
              QMetaType::fromType<morvek::core::clientupdate_shortdata>());
}

TEST(clientupdate_shortdata, default_and_through_a_variant)
{
    const morvek::core::clientupdate_shortdata empty;
    EXPECT_EQ(empty.gamedata_rev, "");
    EXPECT_EQ(empty.launcherdata_rev, "");
    EXPECT_EQ(empty.launcher_ver, std::make_tuple(0u, 0u, 0u));
    EXPECT_FALSE(empty.gamedata_filters);
    EXPECT_FALSE(empty.launcherdata_filters);

    morvek::core::clientupdate_shortdata summary;
    summary.gamedata_rev = "r42";
    summary.launcher_ver = {5, 0, 11};
    // The filter lists are held by shared pointer, so the copy taken out of the variant points at
    // the same list, compared by pointer below.
    summary.gamedata_filters = std::make_shared<morvek::core::file_filter_list>(1);
    const auto copy = QVariant::fromValue(summary).value<morvek::core::clientupdate_shortdata>();
    EXPECT_EQ(copy.gamedata_rev, "r42");
    EXPECT_EQ(copy.launcher_ver, std::make_tuple(5u, 0u, 11u));
    EXPECT_EQ(copy.gamedata_filters, summary.gamedata_filters) << "the filter list is shared";
}

} // namespace
