// Game tokens and the start of the game client. Nothing here is logged beyond a refusal and why the
// client did not start: the form and the client's command line carry the token and the session's
// secrets.

#include "app/src/controller/app_controller.h"

#include "app/src/controller/game_file_hasher.h"
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/config/game_client.h"
#include "core/src/config/optioninfo.h"
#include "core/src/config/server_profile.h"
#include "core/src/crypto/session_crypto.h"
#include "gui/src/main_window.h"
#include "utils/src/file_hash.h"
#include "utils/src/format.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"
#include "widgets/src/stack_widget.h"

#include <QUuid>

#include <utility>

namespace morvek::app {
namespace {

constexpr const char* game_start_failed_text =
    "The game could not be started.\n\n{}\n\nPlease check the game's installation and press Play again.";

} // namespace

void app_controller::request_token_master(const std::string& uid, int aid)
{
    const auto* crypto = context_->configuration()->crypto();
    std::map<std::string, std::string> form;
    form["g_id"] = crypto->encrypt_session(utils::format("{:08d}{}", aid, uid));
    send_token_request("master", std::move(form));
}

void app_controller::request_token_guest(const std::string& user, const std::string& password)
{
    const auto* crypto = context_->configuration()->crypto();
    std::map<std::string, std::string> form;
    form["g_id"] = user;
    form["g_pw"] = crypto->encrypt_session(password);
    send_token_request("game", std::move(form));
}

void app_controller::send_token_request(const std::string& mode, std::map<std::string, std::string> form)
{
    api_->abort_request();
    if (ui_widgets_->account_stack) ui_widgets_->account_stack->setEnabled(false);

    // Hashed anew for every request: the service judges the files as they are now, and the report
    // shows what was sent. The request goes once both are hashed; the window stays live meanwhile
    // and shows that it is busy, and the disabled account panel and the token state take no second
    // request.
    token_wait_cursor_.emplace();
    file_hasher_->hash(token_files);
    file_hasher_->when_hashed(token_files, [this, mode, form]() mutable {
        token_wait_cursor_.reset();
        const auto* config = context_->configuration();
        const auto* crypto = config->crypto();
        form["d_cs"] = crypto->encrypt_session(utils::file_fingerprint(*custom_hash_));
        form["e_cs"] = crypto->encrypt_session(utils::file_fingerprint(*executable_hash_));
        form["u_ck"] = crypto->encrypt_session(config->computer_id().toString(QUuid::WithBraces).toStdString());
        api_->request_token(mode, std::move(form));
    });
}

void app_controller::exit_fsm_req_token()
{
    token_wait_cursor_.reset();
}

bool app_controller::start_game(const std::string& uid, const std::string& token)
{
    const auto profile = context_->optioninfo()->current_profile().lock();
    if (!profile) {
        report_game_start_failure("No server is selected.");
        return false;
    }
    if (uid.empty() || token.empty()) {
        MORVEK_LOG_WARNING("Missing username or token");
        report_game_start_failure("The server's answer held no game token.");
        return false;
    }

    std::vector<std::string> arguments;
    arguments.push_back(utils::format("{}{}", core::game_client::token_argument_prefix, token));
    arguments.push_back(uid);
    const auto* config = context_->configuration();
    for (auto& argument : config->client_arguments()) arguments.push_back(std::move(argument));

    config->prepare_game_folders();
    const auto game = config->game_directory();
    const auto program = game / utils::path_from_string(profile->program);
    if (const auto problem = core::game_client::why_not_startable(program)) {
        report_game_start_failure(*problem);
        return false;
    }
    if (!config->launch_process(program, game, arguments)) {
        report_game_start_failure(
            utils::format("The system refused to start {}.", utils::path_to_string(program)));
        return false;
    }
    return true;
}

void app_controller::report_game_start_failure(const std::string& reason)
{
    // The reason names files only, never the command line that carries the token.
    MORVEK_LOG_ERROR("The game could not be started: {}", reason);
    if (main_window_) {
        main_window_->show_message("Error", utils::format(game_start_failed_text, reason),
                                   gui::message_button{"Ok", std::nullopt});
    }
}

void app_controller::run_replay()
{
    const auto profile = context_->optioninfo()->current_profile().lock();
    if (!profile) return;

    std::vector<std::string> arguments;
    arguments.emplace_back(core::game_client::replay_argument);
    const auto* config = context_->configuration();
    for (auto& argument : config->client_arguments()) arguments.push_back(std::move(argument));

    config->prepare_game_folders();
    const auto game = config->game_directory();
    config->launch_process(game / utils::path_from_string(profile->program), game, arguments);
    Q_EMIT fsm_done();
}

} // namespace morvek::app
