/*
 * Start-up helpers that main calls around the creation of the application object.
 * use_bundled_plugins must run before QApplication exists, because it sets Qt's library paths.
 * configure_logging sets up the sinks, and warn_about_demo_signing_key runs after it so its line
 * reaches them.
 */
#include "app/src/entry.h"

#include "core/src/config/launcher_files.h"
#include "core/src/crypto/launcher_signature.h"
#include "core/src/system/sysinfo.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <QCoreApplication>

namespace morvek::app {
namespace {

constexpr std::uint32_t log_targets = 38; // console, debugger, session file
constexpr std::int32_t log_retention_seconds = 1'296'000; // 15 days

} // namespace

void use_bundled_plugins(const std::filesystem::path& executable)
{
    std::error_code ec;
    // canonical resolves links, so plug-ins are looked for beside the real executable. On any
    // error, Qt keeps its default library paths.
    const auto canonical = std::filesystem::canonical(executable, ec);
    if (ec) return;
    const auto plugins = canonical.parent_path() / core::launcher_files::versioned_folder / core::launcher_files::plugins_folder;
    // symlink_status does not follow a final link, so a link at that place counts as present even
    // when it leads nowhere.
    const auto status = std::filesystem::symlink_status(plugins, ec);
    if (ec || !std::filesystem::exists(status)) return;
    // setLibraryPaths replaces every default path, so only this folder is searched.
    QCoreApplication::setLibraryPaths({utils::to_qstring(utils::path_to_string(plugins))});
}

void configure_logging()
{
    auto& logger = utils::logger::instance();
    logger.configure(log_targets);
    // find_sink returns null when the configured targets hold no session file. Otherwise the sink
    // is used as a file_sink.
    auto* sink = static_cast<utils::file_sink*>(logger.find_sink(utils::log_sink_type::session_file));
    if (sink == nullptr) return;
    // Relative: the launcher runs in its own folder.
    sink->set_directory(std::filesystem::path(core::launcher_files::game_folder) / core::launcher_files::logs_folder);
    sink->set_name(std::string(core::launcher_files::log_file_prefix));
    // A failed open only logs an error, and old logs are still pruned afterwards.
    if (!sink->open()) MORVEK_LOG_ERROR("Failed to create log file, logging to file is disabled");
    sink->remove_old_logs(log_retention_seconds);
}

void warn_about_demo_signing_key()
{
    if (!core::trusted_launcher_key_is_demo()) return;
    MORVEK_LOG_WARNING("Launcher updates are checked against the demo signing key, whose private half is "
                       "public: anyone can sign an update for this build");
}

} // namespace morvek::app
