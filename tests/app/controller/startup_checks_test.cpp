/*
 * Tests the startup checks: warnings turns a facts record into ordered warnings for a non-ASCII
 * game path, a super-user run and an unsupported OS, and shows_unsupported_badge says whether the
 * unsupported badge shows. Table rows start from plain_facts and change only the fields under test
 * through with(). Further tests pin has_non_ascii's byte rule, the exact titles, texts and
 * buttons, the end-of-support paragraph, and gather's copy of the context's values.
 */
#include "app/src/controller/startup_checks.h"

#include "core/src/config/configuration.h"
#include "core/src/system/sysinfo.h"
#include "support/temp_context.h"
#include "utils/src/text.h"

#include <gtest/gtest.h>

namespace {

namespace startup = morvek::app::startup;
using morvek::core::sysinfo;
using kind = startup::warning_kind;

startup::facts plain_facts()
{
    // An ASCII-only path, not elevated, a supported OS and no accepted OS or end-of-support date:
    // a setup that yields no warning and no badge.
    return {"/home/player/Quilmar/gamedata", false, sysinfo::supported, std::nullopt, "Windows 11 (23H2)",
            std::nullopt};
}

struct check_row {
    const char* name;
    startup::facts facts;
    std::vector<kind> expected;
    bool badge;
};

// gtest prints only the row's name when a case fails, instead of dumping the struct's bytes.
void PrintTo(const check_row& row, std::ostream* out)
{
    *out << row.name;
}

class startup_checks_test : public ::testing::TestWithParam<check_row> {};

TEST_P(startup_checks_test, gives_the_warnings_of_the_setup)
{
    const auto& row = GetParam();
    std::vector<kind> kinds;
    // Kinds are kept in the order warnings returns them, so the rows check order as well as
    // presence.
    for (const auto& warning : startup::warnings(row.facts)) kinds.push_back(warning.kind);
    EXPECT_EQ(kinds, row.expected);
    EXPECT_EQ(startup::shows_unsupported_badge(row.facts), row.badge);
}

// Each row starts from a fresh copy of plain_facts and changes only what its lambda sets.
startup::facts with(std::function<void(startup::facts&)> change)
{
    auto facts = plain_facts();
    change(facts);
    return facts;
}

INSTANTIATE_TEST_SUITE_P(
    startup, startup_checks_test,
    ::testing::Values(
        check_row{"supported_plain_setup", plain_facts(), {}, false},
        check_row{"unknown_support_status", with([](auto& f) { f.os_support = sysinfo::support_unknown; }), {}, false},
        check_row{"accented_folder", with([](auto& f) { f.game_directory = "/home/jos\xC3\xA9/gamedata"; }),
                  {kind::non_ascii_path}, false},
        check_row{"non_latin_folder", with([](auto& f) { f.game_directory = "C:/\xE6\xB8\xB8\xE6\x88\x8F/gamedata"; }),
                  {kind::non_ascii_path}, false},
        check_row{"super_user", with([](auto& f) { f.elevated = true; }), {kind::super_user}, false},
        check_row{"unsupported_system", with([](auto& f) { f.os_support = sysinfo::unsupported; }),
                  {kind::unsupported_os}, true},
        check_row{"unsupported_system_accepted",
                  with([](auto& f) {
                      f.os_support = sysinfo::unsupported;
                      // Accepting the very version now running silences the warning, but the badge
                      // still shows.
                      f.accepted_os = f.os_version;
                  }),
                  {}, true},
        check_row{"unsupported_system_accepted_before_an_upgrade",
                  with([](auto& f) {
                      f.os_support = sysinfo::unsupported;
                      // The acceptance was given for another version, so the warning comes back
                      // after an upgrade.
                      f.accepted_os = "Windows 8.1";
                  }),
                  {kind::unsupported_os}, true},
        check_row{"everything_at_once",
                  with([](auto& f) {
                      f.game_directory = "/jeux vid\xC3\xA9o/gamedata";
                      f.elevated = true;
                      f.os_support = sysinfo::unsupported;
                  }),
                  {kind::non_ascii_path, kind::super_user, kind::unsupported_os}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(startup_checks, non_ascii_means_any_byte_above_0x7f)
{
    EXPECT_FALSE(startup::has_non_ascii("C:/Games/Quilmar-Online_2/gamedata"));
    // 0x80 is the smallest byte that counts as non-ASCII.
    EXPECT_TRUE(startup::has_non_ascii("\x80"));
    EXPECT_TRUE(startup::has_non_ascii("abc\xFF"));
    // 0x7F and 0x01 are control bytes but still ASCII; the explicit length of 3 keeps all three
    // bytes in the string.
    EXPECT_FALSE(startup::has_non_ascii(std::string("a\x7F\x01", 3)));
}

TEST(startup_checks, texts_and_buttons)
{
    auto facts = plain_facts();
    facts.game_directory = "/jeux vid\xC3\xA9o/gamedata";
    facts.elevated = true;
    facts.os_support = sysinfo::unsupported;
    const auto found = startup::warnings(facts);
    ASSERT_EQ(found.size(), 3u);

    EXPECT_EQ(found[0].title, "Warning");
    EXPECT_EQ(found[0].first_button, "Ignore");
    EXPECT_EQ(found[0].text,
              "Quilmar Launcher is running in a folder with a non-ASCII path (such as containing special "
              "characters, accented letter or non-latin script).\nThis may cause the client to be unstable or "
              "some of its functions not to work correctly or at all.\nIt's recommended to move the game "
              "installation to a folder whose full path is entirely comprised of ASCII characters (such as latin "
              "letters, numbers, dashes and underscores).\n\nIf you decide to ignore this warning and continue, "
              "you acknowledge that you no longer qualify for technical support until the issue is resolved.");

    EXPECT_EQ(found[1].first_button, "Ignore");
    EXPECT_EQ(found[1].text,
              "Quilmar Launcher is running with super-user privileges.\nThis is an unsupported setup, poses a "
              "security hazard and may cause future errors that are hard to debug.\n\nIf you decide to ignore "
              "this warning and continue, you acknowledge that you no longer qualify for technical support.");

    // The unsupported-OS warning uses HTML markup and a different first button than the other two.
    EXPECT_EQ(found[2].first_button, "Ignore the risk and continue");
    EXPECT_EQ(found[2].text,
              "<p>Quilmar Launcher detected it's running on <strong><tt>Windows 11 (23H2)</tt></strong>.</p>\n"
              "<p><strong>This is an <u>unsupported setup</u>, poses a <u>security hazard</u> and <u>may stop "
              "working</u> at any time in the near future</strong><br/>\nbecause the developers are unable to "
              "ensure that every software component is compatible.</p>\n<p>Quilmar Online recommends to always "
              "keep your computer up to date with the most recent version of your OS.</p>\n<strong>If you decide "
              "to ignore this warning and continue, <u>you acknowledge that you no longer qualify for technical "
              "support</u>.</strong>");
}

TEST(startup_checks, end_of_support_date_gets_its_own_paragraph)
{
    auto facts = plain_facts();
    facts.os_support = sysinfo::unsupported;
    facts.end_of_support = "2023-01-10";
    const auto found = startup::warnings(facts);
    ASSERT_EQ(found.size(), 1u);
    // The date paragraph goes between the opening paragraph naming the system and the one starting
    // "This is an".
    EXPECT_NE(found[0].text.find("</strong>.</p>\n<p><em>This OS is no longer receiving feature and security "
                                 "updates since 2023-01-10.</em></p>\n\n<p><strong>This is an"),
              std::string::npos)
        << found[0].text;
}

TEST(startup_checks, gathers_the_facts_of_the_context)
{
    morvek::test::temp_context fixture;
    fixture.config().set_unsupported_os("Windows 7");
    // gather reads the game directory and elevation from the configuration and the OS values from
    // sysinfo.
    const auto facts = startup::gather(*fixture.context());
    EXPECT_EQ(facts.game_directory, morvek::utils::path_to_string(fixture.game_directory()));
    EXPECT_EQ(facts.elevated, fixture.config().is_elevated());
    EXPECT_EQ(facts.os_version, fixture.context()->sysinfo()->os_version());
    EXPECT_EQ(facts.os_support, fixture.context()->sysinfo()->os_support().first);
    // The accepted OS is the value stored by set_unsupported_os.
    EXPECT_EQ(facts.accepted_os, "Windows 7");
}

} // namespace
