/*
 * Prepares the game folder for the client, builds the client's argument list from the
 * configuration and starts the client or a new launcher. It also tells whether the launcher runs
 * elevated, which companion AI folder applies and which program configures that AI. Throughout, a
 * path whose status cannot be read counts as missing.
 */
#include "core/src/config/configuration.h"

#include "core/src/config/game_client.h"
#include "core/src/config/launcher_files.h"
#include "core/src/config/restart.h"
#include "core/src/config/settings_file.h"
#include "platform/src/file_io.h"
#include "platform/src/process.h"
#include "platform/src/rights.h"
#include "platform/src/whole_file.h"
#include "platform/src/wine.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <QObject>

#include <algorithm>
#include <cctype>
#include <deque>

namespace morvek::core {
namespace {

namespace fs = std::filesystem;

// Missing, or a status that cannot be told, counts as missing: the work is then tried and its
// failure ignored.
bool is_missing(const fs::path& path)
{
    std::error_code ec;
    const auto status = fs::status(path, ec);
    return ec || !fs::exists(status);
}

// Each byte passes through unsigned char because std::tolower takes only unsigned char values or
// EOF, and UTF-8 bytes above 127 would otherwise be negative.
std::string lower_bytes(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

// Failures are ignored here: a folder that cannot be created, or a template that cannot be read or
// written, is left as it is.
void configuration::prepare_game_folders() const
{
    const auto game = game_directory();
    std::error_code ec;
    for (const auto folder : game_client::folders) {
        const auto path = game / folder;
        if (is_missing(path)) fs::create_directories(path, ec);
    }
    const auto ai_folder = game / game_client::default_ai_folder;
    // A template is copied only where its target is missing, so a user's edited copy stays; an
    // unreadable source writes nothing.
    for (const auto& file : game_client::ai_templates) {
        const auto target = ai_folder / file.target;
        if (!is_missing(target)) continue;
        // Copied whole: a link at the target (to nothing, or it would not count as missing) gives way.
        const auto content = platform::read_bounded(ai_folder / file.source, max_settings_file_bytes);
        if (content) {
            (void)platform::write_whole_file(target, std::string_view(content->constData(), content->size()),
                                             launcher_files::save_suffix);
        }
    }
}

// With mouse freedom off there are seven arguments, with it on six; "-mf" is the only one that
// depends on the configuration besides the profile value.
std::vector<std::string> configuration::client_arguments() const
{
    std::vector<std::string> arguments;
    arguments.push_back(game_client::first_argument());
    arguments.push_back(
        utils::format("{}:{}", game_client::server_argument_name(), profile_argument_));
    arguments.emplace_back(game_client::code_page_argument);
    arguments.emplace_back(game_client::key_argument);
    if (!mouse_freedom_) arguments.emplace_back(game_client::mouse_freedom_off_argument);
    arguments.emplace_back(game_client::cpu_argument);
    arguments.emplace_back(game_client::window_lock_argument);
    return arguments;
}

bool configuration::launch_process(const fs::path& program, const fs::path& working_directory,
                                   const std::vector<std::string>& arguments) const
{
    return platform::start_detached_process(program, working_directory, arguments);
}

// A stopped loop still answers through done, but queued to receiver rather than called within this
// call.
void configuration::restart_launcher(const fs::path& program, std::span<const std::string> arguments,
                                     QObject& receiver, std::function<void(const restart_result&)> done) const
{
    const auto plan = plan_restart(arguments);
    // The count comes from plan_restart's reading of the arguments; at restart_limit or above no
    // new launcher is started.
    if (plan.count >= restart_limit) {
        MORVEK_LOG_WARNING("Stopping restart loop after {}", plan.count);
        QMetaObject::invokeMethod(
            &receiver, [done = std::move(done)] { done({restart_result::outcome_t::loop_stopped, {}}); },
            Qt::QueuedConnection);
        return;
    }
    // The old launcher gives way only to one that runs: a new one that ends at once with a failure
    // is seen here, while the old one can still put itself back.
    platform::start_watched_process(
        program, launcher_directory(), plan.arguments, restart_sign_of_life_bound, receiver,
        [done = std::move(done)](const platform::watched_start& start) {
            using started = platform::watched_start::outcome_t;
            // A silent start counts as running; every other outcome gives failed.
            const bool runs = start.outcome == started::running || start.outcome == started::silent;
            done({runs ? restart_result::outcome_t::running : restart_result::outcome_t::failed, start});
        });
}

// Nothing when the check itself failed; the log names the step that failed.
std::optional<bool> configuration::is_admin_group_member() const
{
    const auto answer = platform::is_admin_group_member();
    if (answer) return *answer;
    using step = platform::rights_failure::step;
    if (answer.error().failed_step == step::admin_group_lookup) {
        MORVEK_LOG_WARNING(
            "Unable to detect Run as Administrator status (admin group not found): Error {}",
            answer.error().system_error);
    } else {
        MORVEK_LOG_WARNING(
            "Unable to detect Run as Administrator status (token check failed): Error {}",
            answer.error().system_error);
    }
    return std::nullopt;
}

std::optional<bool> configuration::is_token_elevated() const
{
    const auto answer = platform::is_token_elevated();
    if (answer) return *answer;
    using step = platform::rights_failure::step;
    if (answer.error().failed_step == step::token_query) {
        MORVEK_LOG_ERROR("Unable to detect elevation status (token query failed): Error {}",
                         answer.error().system_error);
    } else {
        MORVEK_LOG_ERROR("Unable to detect elevation status (token check failed): Error {}",
                         answer.error().system_error);
    }
    return std::nullopt;
}

bool configuration::is_elevated() const
{
    // Under Wine every user looks like an administrator; the warning would only confuse.
    if (platform::wine_version()) return false;
    // Group membership decides first; token elevation is asked only when membership cannot be
    // told, and when neither can be told the answer is false.
    if (const auto member = is_admin_group_member()) return *member;
    if (const auto elevated = is_token_elevated()) return *elevated;
    return false;
}

bool configuration::has_user_ai() const
{
    return !is_missing(game_directory() / game_client::user_ai_script);
}

fs::path configuration::companion_ai_directory() const
{
    // The user's folder needs both the option and its script; otherwise the default folder
    // applies, even with the option on.
    if (use_user_ai_ && has_user_ai()) return game_directory() / game_client::user_ai_folder;
    return game_directory() / game_client::default_ai_folder;
}

std::optional<fs::path> configuration::find_companion_config_program() const
{
    const auto folder = companion_ai_directory();
    if (!is_missing(folder / game_client::ai_config_program)) {
        return folder / game_client::ai_config_program;
    }

    // Names holding "config" go to the front and others to the back, so the front is config-named
    // when any is; among several, it is the one met last in the directory's unspecified order.
    std::deque<fs::path> candidates;
    std::error_code ec;
    // An error opening or advancing the walk ends it with the candidates found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // An entry whose type cannot be told is kept, as is_directory then gives false.
        if (it->is_directory(type_ec)) continue;
        const auto& path = it->path();
        // Compared lowercased, so ".EXE" and "Config" match as well.
        if (lower_bytes(utils::to_string(path.extension().u8string())) != ".exe") continue;
        if (lower_bytes(utils::to_string(path.stem().u8string())).find("config")
            != std::string::npos) {
            candidates.push_front(path);
        } else {
            candidates.push_back(path);
        }
    }
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
}

} // namespace morvek::core
