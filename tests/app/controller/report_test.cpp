/*
 * Tests the report text the launcher builds and saves: the version-checker log with its UTC time
 * stamp, file fingerprints and one block per component, the system-info lines, how the two blocks
 * join, the default file in the home folder, and how write behaves on existing or unwritable
 * targets. The fixture fills the context's component table with one component_version for each
 * known component type, so the log has every component to list.
 */
#include "app/src/controller/report.h"

#include "core/src/config/component_version.h"
#include "core/src/config/configuration.h"
#include "core/src/patch_info/patch_info.h"
#include "core/src/system/sysinfo.h"
#include "support/temp_context.h"
#include "utils/src/text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace report = morvek::app::report;
using morvek::core::patch_info::client_component_type;

class report_test : public ::testing::Test {
protected:
    report_test()
    {
        // One entry for each name in component_type_names, keyed by type, so the log test can look
        // them up with at().
        auto& components = fixture_.context()->component_versions();
        for (const auto& [type, name] : morvek::core::patch_info::component_type_names) {
            components.emplace(type, std::make_unique<morvek::core::component_version>(
                                         static_cast<std::uint32_t>(type), name));
        }
    }

    morvek::test::temp_context fixture_;
};

TEST_F(report_test, version_checker_log_reads_line_by_line)
{
    auto& components = fixture_.context()->component_versions();
    // Marking the current version with true makes the log show it as "r7-dirty", followed by the
    // expected "r8" in parentheses.
    components.at(client_component_type::game_data)->set_current("r7", true);
    components.at(client_component_type::game_data)->set_expected("r8");
    components.at(client_component_type::launcher)->set_current("5.0.10", false);
    components.at(client_component_type::launcher)->set_expected("5.0.10");

    const fs::path exe = fixture_.game_directory() / "Qgame.exe";
    std::ofstream(exe, std::ios::binary) << "abc";
    const auto exe_hash = morvek::utils::compute_file_hash(exe);
    // orid.dll is never written, so this hash is not hashed and its slot gives an empty line.
    const auto missing = morvek::utils::compute_file_hash(fixture_.game_directory() / "orid.dll");
    ASSERT_EQ(exe_hash.state, morvek::utils::file_hash::hashed);

    // 23:30 on the 1st in India is 18:00 UTC the same day.
    const QDateTime now(QDate(2024, 3, 1), QTime(23, 30, 5), QTimeZone("Asia/Kolkata"));
    // Each of the four slots takes one line: the executable's fingerprint, then empty lines for
    // the missing file and the two null slots, which makes four newlines in a row.
    const auto text = report::version_checker_log("5.0.10", {&exe_hash, &missing, nullptr, nullptr},
                                                  components, now);

    // Component blocks end with 80 '=' while the header ends with 64.
    const std::string rule80(80, '=');
    const auto expected = "Quilmar Online Patch Version Checker Log\n"
                          "Log v.5.0.10\n"
                          "2024-03-01 18:00:05+0000\n" +
                          morvek::utils::file_fingerprint(exe_hash) + "\n\n\n\n" + std::string(64, '=') +
                          "\n"
                          "Game data:\nVersion: r7-dirty (r8)\n" + rule80 + "\n"
                          "Libraries:\nVersion: unknown (unknown)\n" + rule80 + "\n"
                          "Launcher:\nVersion: 5.0.10 (5.0.10)\n" + rule80 + "\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(morvek::utils::file_fingerprint(exe_hash).rfind("02:", 0), 0u);
}

TEST_F(report_test, system_lines_write_the_directories_with_forward_slashes)
{
    const auto& context = *fixture_.context();
    // The version passed in appears in parentheses after the OS name and version.
    const auto lines = report::system_lines(*context.sysinfo(), fixture_.config(), "6.1.0-test");
    const auto game = morvek::utils::path_to_string(fixture_.game_directory());
    const auto launcher = morvek::utils::path_to_string(fixture_.launcher_directory());
    EXPECT_EQ(lines, "System Info: " + context.sysinfo()->os_name() + " / " + context.sysinfo()->os_version() +
                         " (6.1.0-test)\nGame Directory: " + game + "\nLauncher Directory: " + launcher + "\n");
    // No backslash anywhere, so directories are written with forward slashes on every platform.
    EXPECT_EQ(lines.find('\\'), std::string::npos);
}

TEST(report, whole_text_puts_an_empty_line_between_the_blocks)
{
    // The first block already ends with a newline; one more newline gives the single empty line
    // between the blocks.
    EXPECT_EQ(report::report_text("log\n====\n", "System Info: x\n"), "log\n====\n\nSystem Info: x\n");
}

TEST(report, default_file_is_in_the_home_folder)
{
    // Both sides use native separators, so the check holds on Windows as well.
    EXPECT_EQ(QString::fromStdString(report::default_file().string()),
              QDir::toNativeSeparators(QDir::homePath() + "/Quilmar Online Report.txt"));
}

TEST(report, write_replaces_an_existing_file)
{
    QTemporaryDir dir;
    const auto file = fs::path(dir.filePath("Quilmar Online Report.txt").toStdString());
    // 4096 bytes, far longer than the new text, so a write that did not truncate would leave
    // trailing x's.
    std::ofstream(file) << std::string(4096, 'x');

    ASSERT_TRUE(report::write(file, "Élodie\nline two\n"));
    QFile written(QString::fromStdString(file.string()));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Non-ASCII text is written as its UTF-8 bytes, with nothing added before or after.
    EXPECT_EQ(written.readAll(), QByteArray("\xC3\x89lodie\nline two\n"));
}

TEST(report, write_fails_where_nothing_can_be_written)
{
    QTemporaryDir dir;
    // The parent folder does not exist, so the file cannot be created.
    EXPECT_FALSE(report::write(fs::path(dir.path().toStdString()) / "no-folder" / "report.txt", "x\n"));
    EXPECT_FALSE(report::write(dir.path().toStdString(), "x\n")) << "a folder is not a file";
    if (QFile::exists("/dev/full")) {
        // 65536 bytes to a device that opens fine, so only a failed write or flush can make write
        // return false.
        EXPECT_FALSE(report::write("/dev/full", std::string(1 << 16, 'x'))) << "a full device";
    }
}

} // namespace
