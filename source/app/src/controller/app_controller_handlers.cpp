// What the controller does as its state machine moves, and how web API replies and updater
// reports become the machine's next events.

#include "app/src/controller/app_controller.h"

#include "core/src/account/account_list.h"
#include "core/src/config/component_version.h"
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/config/restart.h"
#include "core/src/crypto/session_crypto.h"
#include "core/src/system/sysinfo.h"
#include "core/src/update/updater.h"
#include "gui/src/panels/account_info_widget.h"
#include "gui/src/lists/character_list_widget.h"
#include "gui/src/panels/guest_form_widget.h"
#include "gui/src/panels/login_form_widget.h"
#include "gui/src/main_window.h"
#include "gui/src/panels/update_progress_widget.h"
#include "utils/src/format.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"
#include "widgets/src/stack_widget.h"
#include "widgets/src/tab_widget.h"

#include <QMessageBox>

#include <tuple>

namespace morvek::app {
namespace {

using core::patch_info::client_component_type;
using core::patch_info::online_status;
using core::patch_info::server_mode;
using core::patch_info::server_type_names;

// Texts with {} are filled in by utils::format with an error code, a path or a reason before they
// are shown.
constexpr const char* please_wait = "Please wait...";
constexpr const char* patch_info_failed_text = "Unable to download patch info.\nPlease try again later.";
constexpr const char* update_download_failed_text = "Unable to download the update.\nPlease try again later.";
constexpr const char* connection_failed_text = "There was an error during the connection to the server.\nError code: {}.";
constexpr const char* service_unavailable_text =
    "Connection error.\nTry again in some minutes or check your internte connection.\n\nError code: {}.";
constexpr const char* master_login_refused_text =
    "The Master Account email or password you entered was not recognized.\nPlease check your account details and "
    "try again.\nError code: {}";
constexpr const char* game_account_refused_text =
    "There was a problem validating your Game Account.\nPlease check your account details and try again.";

// Filled with the restart count that core::plan_restart reports for the saved restart arguments.
constexpr const char* restart_loop_text =
    "The launcher has replaced and restarted itself {} times in a row and is still not up to date. The "
    "launcher the update server offers is probably not newer than this one.";
constexpr const char* restart_failed_text = "The updated launcher {} could not be started. {}";
constexpr const char* restart_ended_text = "The updated launcher {} ended right after its start ({}). {}";
constexpr const char* update_undone_text = "The update was undone: the launcher that ran before is back in its place.";
constexpr const char* update_not_undone_text = "The update could not be undone: {}.";

// A negative exit_code carries a signal number. For example, -9 reads "killed by signal 9", while
// 1 reads "exit code 1".
std::string how_it_ended(const platform::watched_start& start)
{
    if (start.exit_code < 0) return utils::format("killed by signal {}", -start.exit_code);
    return utils::format("exit code {}", start.exit_code);
}

// The new file stays at the launcher's name only until the user is told: left there, every start
// from the user's shortcut would fail the same way, with no launcher to say why.
std::string undo_update_that_cannot_run(const std::filesystem::path& launcher, const platform::watched_start& start)
{
    // An empty result means the undo worked; otherwise the result holds the reason it did not.
    const auto not_undone = core::undo_launcher_update(launcher);
    const auto undo = not_undone.empty() ? std::string(update_undone_text)
                                         : utils::format(update_not_undone_text, not_undone);
    // The failed outcome means the new launcher did start and then ended, so the way it ended is
    // told. Any other outcome gets the text for a launcher that could not be started.
    if (start.outcome == platform::watched_start::outcome_t::failed) {
        return utils::format(restart_ended_text, utils::path_to_string(launcher), how_it_ended(start), undo);
    }
    return utils::format(restart_failed_text, utils::path_to_string(launcher), undo);
}

// The switches below branch on the integer value of the response code.
int code_value(api::response_code code)
{
    return static_cast<int>(code);
}

template <typename Widget>
void set_enabled(const QPointer<Widget>& widget, bool enabled)
{
    // A QPointer reads as null once its widget is destroyed, so calls made while the window is
    // torn down do nothing.
    if (widget) widget->setEnabled(enabled);
}

} // namespace

// --- helpers ---------------------------------------------------------------------------------------

void app_controller::show_status_message(const std::string& title, const std::string& text)
{
    if (main_window_) main_window_->show_message(title, text);
}

void app_controller::show_error_box(const std::string& text)
{
    // Modal and without a parent: the run waits for the player before it starts again.
    QMessageBox::critical(nullptr, QStringLiteral("Login error"), utils::to_qstring(text), QMessageBox::Ok);
}

void app_controller::reset_server_status()
{
    // Every known server type is set back to undetermined, not only the types the last reply
    // listed, so no earlier status outlives a failure.
    for (const auto& entry : server_type_names) server_status_map_[entry.first] = online_status::undetermined;
}

void app_controller::show_stored_login()
{
    // Shows the login form filled with the saved login; whether it is enabled is left to the
    // caller.
    auto& ui = *ui_widgets_;
    if (ui.login_form) ui.login_form->set_saved_login();
    if (ui.account_stack && ui.login_form) ui.account_stack->show_widget(ui.login_form);
}

void app_controller::set_component_version(client_component_type id, const std::optional<std::string>& expected,
                                           const std::optional<std::string>& current, bool is_dirty)
{
    auto& versions = context_->component_versions();
    // Component ids with no entry, or with a null one, are left alone.
    if (const auto it = versions.find(id); it != versions.end() && it->second) {
        it->second->set_current(current, is_dirty);
        it->second->set_expected(expected);
    }
}

void app_controller::fill_account_list(const r_accountlist_info& info)
{
    // Each list is cleared, refilled and then published, accounts before characters, so listeners
    // see a whole list at once and not a partial one.
    auto* accounts = context_->account_list();
    const auto& [mid, email, display_name, game_accounts, characters] = info;
    accounts->set_mid(mid);
    accounts->set_email(email);
    accounts->set_display_name(display_name);
    accounts->clear_accounts();
    for (const auto& [aid, uid, level, state, count, sex, online] : game_accounts) {
        accounts->add_account(aid, uid, level, state, count, sex, online);
    }
    accounts->publish_accounts();
    accounts->clear_characters();
    for (const auto& [cid, place, name, levels, looks, sex, online, gmlevel, state] : characters) {
        // The nested tuples are unpacked into the flat argument list add_character takes; job is
        // narrowed to std::int32_t.
        const auto& [aid, slot] = place;
        const auto& [blevel, jlevel, job] = levels;
        const auto& [hstyle, hcolor, ccolor, skin] = looks;
        accounts->add_character(aid, cid, slot, name, blevel, jlevel, static_cast<std::int32_t>(job), hstyle,
                                hcolor, ccolor, skin, sex, online, gmlevel, state);
    }
    accounts->publish_characters();
}

// --- state handlers --------------------------------------------------------------------------------

void app_controller::enter_fsm_fetch_patch_info()
{
    // Aborting first keeps a reply from an earlier session from landing in this one. The account
    // list and session id are cleared before the new request goes out for the same reason.
    api_->abort_request();
    set_enabled(ui_widgets_->login_form, false);
    show_status_message("Fetching patch info from server...", please_wait);
    context_->account_list()->reset();
    context_->configuration()->crypto()->set_session_id({});
    api_->request_patch_info();
}

void app_controller::exit_fsm_fetch_patch_info()
{
    if (main_window_) main_window_->close_status_message();
}

void app_controller::enter_fsm_start_client_update(const core::clientupdate_shortdata& data, bool rescan)
{
    // A rescan can leave the patch-information state while its request is still out; that reply
    // must not move the update on to maintenance.
    api_->abort_request();

    set_enabled(ui_widgets_->login_form, false);
    show_status_message("Checking for updates...", please_wait);
    // Set so that the first progress report switches to the progress page; see on_report_progress.
    ui_widgets_->progress_page_pending = true;

    const auto& [server_major, server_minor, server_patch] = data.launcher_ver;
    const auto running = context_->sysinfo()->launcher_version();
    const auto& [major, minor, patch] = running;
    // For a server launcher_ver of 1, 4, 2, expected reads "1.4.2"; current is built the same way
    // from the running launcher's version.
    const std::string expected = utils::format("{:d}.{:d}.{:d}", server_major, server_minor, server_patch);
    const std::string current = utils::format("{:d}.{:d}.{:d}", major, minor, patch);
    Q_EMIT signal_version(client_component_type::launcher, expected, current, false);
    set_component_version(client_component_type::launcher, expected, current, false);

    // Cleared so that enter_fsm_outdated shows only a reason from this update attempt.
    update_failure_.clear();
    updater_->check_for_update(data, running, rescan);
}

void app_controller::show_home_page()
{
    if (main_window_) main_window_->show_page(gui::main_window::home_page);
}

void app_controller::enter_fsm_login()
{
    auto& ui = *ui_widgets_;
    // The guest form is reset and kept disabled until the account list arrives; list_stack goes
    // back to its first page.
    set_enabled(ui.account_stack, true);
    if (ui.login_form) ui.login_form->set_saved_login();
    if (ui.guest_form) {
        ui.guest_form->reset();
        ui.guest_form->setEnabled(false);
    }
    if (ui.account_stack && ui.login_form) ui.account_stack->show_widget(ui.login_form);
    if (ui.list_stack) ui.list_stack->show_index(0);
    // Login starts without account data: the list and the account info panel are both emptied.
    context_->account_list()->reset();
    if (ui.account_info) ui.account_info->set_user({}, {}, {});
}

void app_controller::exit_fsm_login()
{
    set_enabled(ui_widgets_->login_form, false);
}

void app_controller::enter_fsm_req_account_list(const std::string& user, const std::string& password,
                                                const std::string& server)
{
    api_->abort_request();
    // The credentials are stored before the request goes out, with the third value left empty.
    context_->account_list()->set_credentials(user, password, {});
    api_->request_account_list(user, password, server);
}

void app_controller::enter_fsm_account_list()
{
    auto& ui = *ui_widgets_;
    // Login form off, guest form on: from here the player picks an account or uses the guest form.
    set_enabled(ui.account_stack, true);
    set_enabled(ui.login_form, false);
    set_enabled(ui.guest_form, true);
    const auto* accounts = context_->account_list();
    if (ui.account_info) ui.account_info->set_user(accounts->email(), accounts->display_name(), accounts->accounts());
    if (ui.account_stack && ui.account_info) ui.account_stack->show_widget(ui.account_info);
    if (ui.list_stack && ui.list_tabs) ui.list_stack->show_widget(ui.list_tabs);
    if (ui.character_list) ui.character_list->focus_filter();
}

void app_controller::enter_fsm_req_token_master(const std::string& name, int aid)
{
    request_token_master(name, aid);
}

void app_controller::enter_fsm_req_token_guest(const std::string& user, const std::string& password)
{
    request_token_guest(user, password);
}

// show_dialog is false when the user has just dealt with a message, as after Cancel. With
// set_notice false, the notice text from the last patch info stays.
void app_controller::enter_fsm_maintenance(const std::string& message, bool set_notice, bool show_dialog)
{
    show_stored_login();
    context_->account_list()->reset();
    set_enabled(ui_widgets_->account_stack, false);
    if (show_dialog && main_window_) {
        main_window_->show_message("Error", message, gui::message_button{"Ok", std::nullopt});
    }
    notice_mode_ = core::patch_info::server_modes(server_mode::notice);
    if (set_notice) notice_text_ = message;
    Q_EMIT signal_server_notice(notice_mode_, notice_text_);
    reset_server_status();
    // Expected versions are dropped, since no patch info now backs them.
    for (auto& [type, version] : context_->component_versions()) {
        if (version) version->set_expected(std::nullopt);
    }
}

// The message's two buttons are the only way out of this state: Retry restarts the session and
// Cancel moves to maintenance.
void app_controller::enter_fsm_network_error(const std::string& message)
{
    if (!main_window_) return;
    main_window_->show_message(
        "Error", message,
        gui::message_button{"Retry", [this](const widgets::message_id& id) { retry_connection(id); }},
        gui::message_button{"Cancel", [this](const widgets::message_id& id) { cancel_connection(id); }});
}

void app_controller::retry_connection(const widgets::message_id& id)
{
    if (main_window_) main_window_->close_message(id);
    // Leads from network error back to state_fetch_patch_info_ and a fresh patch-info request.
    Q_EMIT fsm_restart_session();
}

void app_controller::cancel_connection(const widgets::message_id& id)
{
    if (main_window_) main_window_->close_message(id);
    // No dialog, since the user has just closed one; this short text becomes the notice.
    Q_EMIT fsm_maintenance("Connection error.", true, false);
}

void app_controller::enter_fsm_outdated()
{
    show_stored_login();
    context_->account_list()->reset();
    set_enabled(ui_widgets_->account_stack, false);
    // A server that did not deliver the update says nothing about the launcher's age: the user is
    // told to try again later, not to reinstall.
    const bool server_failed =
        !update_failure_.empty() && update_failure_kind_ == core::update_failure_t::from_the_server;
    std::string text = server_failed ? update_download_failed_text
                                     : "Your version of Quilmar Launcher is outdated and an attempt to automatically "
                                       "update it failed.\n\nYou should reinstall or manually update it.";
    // What stood in the way, so that a full disk or a folder the launcher may not write is seen
    // as such and not taken for a broken installation.
    if (!update_failure_.empty()) text += "\n\n" + update_failure_;
    show_status_message(server_failed ? "Error" : "Outdated", text);
    notice_mode_ = core::patch_info::server_modes(server_mode::notice);
    // The notice gives the short form of the same choice between a server failure and an outdated
    // launcher.
    notice_text_ = server_failed ? update_download_failed_text : "Your Quilmar Launcher is outdated.";
    Q_EMIT signal_server_notice(notice_mode_, notice_text_);
    reset_server_status();
}

// --- web API replies -------------------------------------------------------------------------------

void app_controller::on_received_patch_info(api::response_code code, const std::optional<r_patch_info>& info)
{
    // An outdated code leads to state_outdated_. Any other failure, or an ok reply without data,
    // leads to maintenance with a dialog.
    if (code != api::response_code::ok || !info) {
        if (code == api::response_code::outdated) {
            Q_EMIT fsm_outdated();
        } else {
            Q_EMIT fsm_maintenance(patch_info_failed_text, true, true);
        }
    } else {
        const auto& [servers, notice, summary] = *info;
        // Only the types the reply lists are updated; any other type keeps the value it had.
        for (const auto& [type, status] : servers) server_status_map_[type] = status;
        notice_mode_ = core::patch_info::server_modes(notice.first);
        notice_text_ = notice.second;
        Q_EMIT signal_server_notice(notice_mode_, notice_text_);
        // rescan is false here, for the first check after patch info; rescan_client passes true.
        Q_EMIT fsm_start_client_update(summary, false);
    }
    // The events above have been handled by now, so a maintenance reset is what gets published.
    for (const auto& entry : server_type_names) {
        Q_EMIT signal_server_status(entry.first, server_status_map_[entry.first]);
    }
}

void app_controller::on_received_account_list(api::response_code code, const std::optional<r_accountlist_info>& info)
{
    // Code 0 with data is the only success. Code 0 without data falls through to on_failed_reply,
    // which treats it as a connection failure.
    switch (code_value(code)) {
    case 0:
        if (info) {
            fill_account_list(*info);
            Q_EMIT fsm_rec_account_list();
            return;
        }
        [[fallthrough]];
    default:
        // The code goes into the text, so code 5 reads "Error code: 5"; on_failed_reply shows this
        // text only for codes 4 and 5.
        on_failed_reply(code_value(code), utils::format(master_login_refused_text, code_value(code)));
        return;
    }
}

void app_controller::on_received_token(api::response_code code, const std::optional<r_token_data>& info)
{
    switch (code_value(code)) {
    case 0:
        if (info) {
            // The token is spent either way; a client that did not start leaves the launcher
            // open, saying why, so that the player can mend it and play again.
            if (start_game(info->first, info->second)) {
                // fsm_done, set on state_running_, ends the machine and the application;
                // fsm_game_start_failed returns to the account list.
                Q_EMIT fsm_done();
            } else {
                Q_EMIT fsm_game_start_failed();
            }
            return;
        }
        [[fallthrough]];
    default:
        // This text has no placeholder, so the code is not shown with it.
        on_failed_reply(code_value(code), game_account_refused_text);
        return;
    }
}

void app_controller::on_failed_reply(int code, const std::string& refused_text)
{
    // Codes 0, 1 and 2 open the network-error dialog with Retry. Codes 4 and 5 show refused_text
    // and then start over, and 6 marks the launcher outdated. Code 7 starts over without a word.
    // Any other code, 3 included, goes to maintenance with the code in the text.
    switch (code) {
    case 0: // success without a record
    case 1:
    case 2:
        Q_EMIT fsm_network_error(utils::format(connection_failed_text, code));
        return;
    case 4:
    case 5:
        // The box is modal, so the session restarts only after the player closes it.
        show_error_box(refused_text);
        Q_EMIT fsm_restart_session();
        return;
    case 6:
        Q_EMIT fsm_outdated();
        return;
    case 7:
        Q_EMIT fsm_restart_session();
        return;
    default:
        Q_EMIT fsm_maintenance(utils::format(service_unavailable_text, code), true, true);
        return;
    }
}

void app_controller::on_network_error()
{
    // Moves the machine to network error only from states that list that transition.
    Q_EMIT fsm_network_error("Unable to connect to the server.");
}

// --- updater reports -------------------------------------------------------------------------------

void app_controller::on_update_failed(const std::string& reason, core::update_failure_t kind)
{
    // The reason and kind are kept for enter_fsm_outdated, which fsm_client_update_failed reaches
    // from the update state.
    MORVEK_LOG_WARNING("Error: {}", reason);
    update_failure_ = reason;
    update_failure_kind_ = kind;
    Q_EMIT fsm_client_update_failed();
}

void app_controller::on_update_ok(bool needs_restart)
{
    if (!needs_restart) {
        Q_EMIT fsm_client_updated();
        return;
    }
    // The file the update replaced is the one started anew, and this process, which runs the old
    // program, makes way for it once it runs. Until the restart's outcome comes the window stays
    // live, the machine still in the update.
    const auto launcher = updater_->launcher_executable();
    // The callback comes later with the restart's outcome; the controller is passed along as well.
    context_->configuration()->restart_launcher(
        launcher, restart_arguments_, *this,
        [this, launcher](const core::restart_result& restarted) { on_launcher_restarted(launcher, restarted); });
}

void app_controller::on_launcher_restarted(const std::filesystem::path& launcher, const core::restart_result& restarted)
{
    // A restart that went through ends this process's machine and event loop, making way for the
    // new launcher.
    if (restarted) {
        Q_EMIT fsm_done();
        return;
    }
    // Nothing runs after us: ending now would leave the user with no launcher on screen and no
    // word why.
    update_failure_ = restarted.outcome == core::restart_result::outcome_t::loop_stopped
                          ? utils::format(restart_loop_text, core::plan_restart(restart_arguments_).count)
                          : undo_update_that_cannot_run(launcher, restarted.start);
    MORVEK_LOG_ERROR("{}", update_failure_);
    Q_EMIT fsm_client_update_failed();
}

void app_controller::on_report_progress(int step_progress_percent, int step, int total_steps,
                                        std::int64_t disk_current, std::int64_t disk_total,
                                        std::int64_t network_current, std::int64_t network_total)
{
    auto& ui = *ui_widgets_;
    // The first report after enter_fsm_start_client_update switches to the progress page and
    // closes the "Checking for updates" message. Later reports only move the bars.
    if (ui.progress_page_pending) {
        ui.progress_page_pending = false;
        if (main_window_) {
            main_window_->show_page(gui::main_window::update_progress_page);
            main_window_->close_status_message();
        }
    }
    if (ui.update_progress) {
        ui.update_progress->set_progress(step_progress_percent, step, total_steps, disk_current, disk_total,
                                         network_current, network_total);
    }
}

void app_controller::on_report_clientdata_version(const std::optional<std::string>& expected,
                                                  const std::optional<std::string>& current, bool is_dirty)
{
    // The stored version is updated before listeners are told.
    set_component_version(client_component_type::game_data, expected, current, is_dirty);
    Q_EMIT signal_version(client_component_type::game_data, expected, current, is_dirty);
}

void app_controller::on_report_launcherdata_version(const std::optional<std::string>& expected,
                                                    const std::optional<std::string>& current, bool is_dirty)
{
    // Same order as above, for the libraries component.
    set_component_version(client_component_type::libraries, expected, current, is_dirty);
    Q_EMIT signal_version(client_component_type::libraries, expected, current, is_dirty);
}

void app_controller::rescan_client()
{
    // Does nothing until the updater holds update info. With it, rescan is true, and the event
    // moves the machine only from states with a client-update transition: patch info, login or
    // account list.
    if (const auto info = updater_->update_info()) Q_EMIT fsm_start_client_update(*info, true);
}

} // namespace morvek::app
