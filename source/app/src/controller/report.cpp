/*
 * Builds the plain-text support report from separate parts and saves it. version_checker_log and
 * system_lines are pure functions over values the caller gathers. report_text joins their results
 * with one line feed. default_file and write then choose where the text goes and store it as
 * UTF-8. Nothing here keeps state, so the parts can be built in any order before they are joined.
 */
#include "app/src/controller/report.h"

#include "core/src/config/component_version.h"
#include "core/src/config/configuration.h"
#include "core/src/system/sysinfo.h"
#include "utils/src/format.h"
#include "utils/src/text.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace morvek::app::report {

std::string version_checker_log(std::string_view launcher_version, const file_hashes& hashes,
                                const core::context::component_version_map& components,
                                const QDateTime& now)
{
    // A null record gives an empty string, so a file with no hash still keeps its own line and the
    // later fingerprints stay in their places.
    const auto fingerprint = [](const utils::file_hash* hash) {
        return hash != nullptr ? utils::file_fingerprint(*hash) : std::string();
    };
    // Each fingerprint ends in a line feed, so four missing records give four empty lines:
    // "\n\n\n\n".
    const auto fingerprints = utils::format("{}\n{}\n{}\n{}\n", fingerprint(hashes[0]),
                                            fingerprint(hashes[1]), fingerprint(hashes[2]),
                                            fingerprint(hashes[3]));
    // The "+0000" is literal: the time is always converted to UTC first.
    const auto time = utils::to_string(now.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss+0000")));

    // The fingerprints already end in a line feed, so the 64-character rule starts on its own line
    // right after the fourth fingerprint.
    auto text = utils::format("{} Patch Version Checker Log\nLog v.{}\n{}\n{}{}\n", product_title,
                              launcher_version, time, fingerprints, std::string(64, '='));
    // Null components are skipped. The others add their text in the map's order, and no separator
    // is added between them.
    for (const auto& [type, component] : components) {
        if (component) text += component->report_text();
    }
    return text;
}

std::string system_lines(const core::sysinfo& system, const core::configuration& configuration,
                         std::string_view kernel_version)
{
    return utils::format("System Info: {} / {} ({})\nGame Directory: {}\nLauncher Directory: {}\n",
                         system.os_name(), system.os_version(), kernel_version,
                         utils::path_to_string(configuration.game_directory()),
                         utils::path_to_string(configuration.launcher_directory()));
}

std::string report_text(const std::string& version_checker_log, const std::string& system_lines)
{
    return version_checker_log + "\n" + system_lines;
}

std::filesystem::path default_file()
{
    return utils::path_from_string(utils::to_string(
        QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Quilmar Online Report.txt"))));
}

bool write(const std::filesystem::path& file, const std::string& text)
{
    QFile output(utils::to_qstring(file));
    // Truncate drops whatever the file held before. Text turns each "\n" into the platform's line
    // end when writing.
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    QTextStream stream(&output);
    stream.setEncoding(QStringConverter::Utf8);
    stream << utils::to_qstring(text);
    stream.flush();
    // The stream status is read before closing, because a failed flush only shows there. The close
    // can fail too, and that shows in error().
    const bool written = stream.status() == QTextStream::Ok;
    output.close();
    return written && output.error() == QFileDevice::NoError;
}

} // namespace morvek::app::report
