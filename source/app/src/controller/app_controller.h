#pragma once

#include "app/src/api/api.h"
#include "app/src/api/api_records.h"
#include "app/src/controller/startup_checks.h"
#include "app/src/controller/wait_cursor.h"
#include "core/src/update/clientupdate_shortdata.h"
#include "core/src/update/update_failure.h"
#include "core/src/patch_info/patch_info.h"
#include "gui/src/launcher_window.h"
#include "widgets/src/message_id.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QFinalState;
class QState;
class QStateMachine;

namespace morvek::core {
class context;
class updater;
struct restart_result;
} // namespace morvek::core

namespace morvek::utils {
struct file_hash;
}

namespace morvek::gui {
class main_window;
} // namespace morvek::gui

namespace morvek::app {

class game_file_hasher;
enum class game_file_t;

// Owns the services and the user interface of a run and orders the run through its state machine:
// patch information, update, login, account list, game token, game start. GUI thread only.
//
// Every connection is made by member pointer or functor; the handlers below are plain members.
class app_controller : public QObject {
    Q_OBJECT

public:
    // What the controller reaches of the panels. They belong to the main window's widget tree; a
    // panel that is gone reads as null.
    struct ui_widgets : gui::launcher_panels {
        // From the start of an update until its first progress report.
        bool progress_page_pending = false;
    };

    explicit app_controller(QObject* parent = nullptr);
    // Over a context made elsewhere (tests build one in a temporary folder).
    explicit app_controller(std::shared_ptr<core::context> context, QObject* parent = nullptr);
    ~app_controller() override;
    app_controller(const app_controller&) = delete;
    app_controller& operator=(const app_controller&) = delete;

    // The panels, the main window, the configuration, the connections and the machine's start.
    // Called once, before the event loop runs.
    void init();

    // --- state-machine handlers -----------------------------------------------------------------
    void enter_fsm_fetch_patch_info();
    void exit_fsm_fetch_patch_info();
    void enter_fsm_start_client_update(const morvek::core::clientupdate_shortdata& data, bool rescan);
    void show_home_page();
    void enter_fsm_login();
    void exit_fsm_login();
    void enter_fsm_req_account_list(const std::string& user, const std::string& password,
                                    const std::string& server);
    void enter_fsm_account_list();
    void enter_fsm_req_token_master(const std::string& name, int aid);
    void enter_fsm_req_token_guest(const std::string& user, const std::string& password);
    // Either token state's: a run that leaves it waits no more for its request's files.
    void exit_fsm_req_token();
    void enter_fsm_maintenance(const std::string& message, bool set_notice, bool show_dialog);
    void enter_fsm_network_error(const std::string& message);
    void enter_fsm_outdated();

    // Buttons of the connection-error message.
    void retry_connection(const widgets::message_id& id);
    void cancel_connection(const widgets::message_id& id);

    // --- web API replies and updater reports ----------------------------------------------------
    void on_received_patch_info(api::response_code code, const std::optional<r_patch_info>& info);
    void on_received_account_list(api::response_code code, const std::optional<r_accountlist_info>& info);
    void on_received_token(api::response_code code, const std::optional<r_token_data>& info);
    void on_network_error();
    void on_update_failed(const std::string& reason, core::update_failure_t kind);
    void on_update_ok(bool needs_restart);
    // The end of the road of an update that replaced the launcher: this one gives way to the new
    // one, or says why not.
    void on_launcher_restarted(const std::filesystem::path& launcher, const core::restart_result& restarted);
    void on_report_progress(int step_progress_percent, int step, int total_steps, std::int64_t disk_current,
                            std::int64_t disk_total, std::int64_t network_current, std::int64_t network_total);
    void on_report_clientdata_version(const std::optional<std::string>& expected,
                                      const std::optional<std::string>& current, bool is_dirty);
    void on_report_launcherdata_version(const std::optional<std::string>& expected,
                                        const std::optional<std::string>& current, bool is_dirty);
    // Runs the last update again over every file, when there was one.
    void rescan_client();

    // --- token requests and game start ----------------------------------------------------------
    void request_token_master(const std::string& uid, int aid);
    void request_token_guest(const std::string& user, const std::string& password);
    // True when the client started; otherwise the user is told why and the log says so too.
    bool start_game(const std::string& uid, const std::string& token);
    void run_replay();

    // --- links, folders, settings and report -----------------------------------------------------
    void open_create_account_link();
    void open_faq_link();
    void open_help_link();
    void open_server_info_link();
    void open_tos_link();
    void open_account_cp(int id);
    void open_character_cp(int id);
    // The game folder itself (empty) or a folder below it, UTF-8 with "/".
    void open_game_folder(const std::string& sub_folder);
    void open_vq_folder();
    void open_skin_folder();
    void open_emblem_folder();
    void open_userai_folder();
    void open_screenshot_folder();
    void open_replay_folder();
    void open_chat_folder();
    void open_whisper_folder();
    void open_logs_folder();
    void run_companion_config();
    void show_settings();
    // Asks where, then writes the report once the file records it prints are made.
    void save_report();
    void on_report_requested();
    std::string version_checker_log() const;

    // --- start-up warnings ----------------------------------------------------------------------
    // "Close" on a start-up warning: the run ends.
    void close_launcher(const widgets::message_id& id);
    // "Ignore the risk and continue": this system is remembered as accepted.
    void accept_unsupported_os(const widgets::message_id& id);
    // What the start-up checks look at; the running system's facts by default. Set before init.
    using startup_probe = std::function<startup::facts(const core::context&)>;
    void set_startup_probe(startup_probe probe) { startup_probe_ = std::move(probe); }

    // --- what the program's parts and tests look at ---------------------------------------------
    const std::shared_ptr<core::context>& context() const { return context_; }
    QStateMachine* machine() const { return machine_.get(); }
    app::api* web_api() const { return api_.get(); }
    core::updater* updater() const { return updater_.get(); }
    gui::main_window* window() const { return main_window_.get(); }
    const ui_widgets& panels() const { return *ui_widgets_; }
    const std::map<core::patch_info::server_type, core::patch_info::online_status>& server_status() const
    {
        return server_status_map_;
    }
    core::patch_info::server_modes notice_mode() const { return notice_mode_; }
    const std::string& notice_text() const { return notice_text_; }
    const utils::file_hash& executable_hash() const { return *executable_hash_; }
    const utils::file_hash& orid_hash() const { return *orid_hash_; }
    const utils::file_hash& custom_hash() const { return *custom_hash_; }
    const utils::file_hash& skin_hash() const { return *skin_hash_; }

    // The arguments a restarted launcher gets the next restart count from; this run's own by
    // default.
    void set_restart_arguments(std::vector<std::string> arguments) { restart_arguments_ = std::move(arguments); }

Q_SIGNALS:
    void signal_server_status(morvek::core::patch_info::server_type id,
                              morvek::core::patch_info::online_status status);
    void signal_version(morvek::core::patch_info::client_component_type id, std::optional<std::string> expected,
                        std::optional<std::string> current, bool is_dirty);
    void signal_server_notice(morvek::core::patch_info::server_modes status, std::string message);
    void fsm_network_error(std::string message);
    void fsm_maintenance(std::string message, bool set_notice, bool show_dialog);
    void fsm_outdated();
    void fsm_start_client_update(morvek::core::clientupdate_shortdata data, bool rescan);
    void fsm_client_updated();
    void fsm_client_update_failed();
    void fsm_req_account_list(std::string user, std::string password, std::string server);
    void fsm_rec_account_list();
    void fsm_logout();
    void fsm_req_token_master(std::string uid, int aid);
    void fsm_req_token_guest(std::string user, std::string password);
    void fsm_restart_session();
    // Nothing emits it: a game token ends the run through fsm_done.
    void fsm_rec_token();
    // The token came but the client did not start: back to the account list, to try again.
    void fsm_game_start_failed();
    void fsm_done();

private:
    void connect_services();
    void build_state_machine();
    template <typename Transition, typename Signal, typename Slot>
    void add_guarded_transition(QState* source, Signal trigger, QState* target, Slot slot);

    void show_status_message(const std::string& title, const std::string& text);
    void show_error_box(const std::string& text);
    // What every reply but a successful one means; only the refusal text differs by request.
    void on_failed_reply(int code, const std::string& refused_text);
    void fill_account_list(const r_accountlist_info& info);
    void reset_server_status();
    void show_stored_login();
    void set_component_version(core::patch_info::client_component_type id,
                               const std::optional<std::string>& expected,
                               const std::optional<std::string>& current, bool is_dirty);
    void send_token_request(const std::string& mode, std::map<std::string, std::string> form);
    utils::file_hash& file_hash_record(game_file_t file);
    void report_game_start_failure(const std::string& reason);
    void connect_panels();
    void open_profile_page(std::string_view page);
    // True when the report was written.
    bool write_report(const std::filesystem::path& file);
    void run_startup_checks();
    void report_settings_problems();

    std::unique_ptr<ui_widgets> ui_widgets_;
    std::shared_ptr<core::context> context_;
    std::unique_ptr<QStateMachine> machine_;
    QPointer<QState> state_running_;
    QPointer<QState> state_initial_;
    QPointer<QState> state_fetch_patch_info_;
    QPointer<QState> state_client_update_;
    QPointer<QState> state_req_account_list_;
    QPointer<QState> state_req_token_guest_;
    QPointer<QState> state_req_token_master_;
    QPointer<QState> state_login_;
    QPointer<QState> state_account_list_;
    QPointer<QState> state_maintenance_;
    QPointer<QState> state_network_error_;
    QPointer<QState> state_outdated_;
    QPointer<QFinalState> state_final_;
    std::unique_ptr<gui::main_window> main_window_;
    core::patch_info::server_modes notice_mode_;
    std::string notice_text_;
    std::unique_ptr<utils::file_hash> executable_hash_;
    std::unique_ptr<utils::file_hash> orid_hash_;
    std::unique_ptr<utils::file_hash> custom_hash_;
    std::unique_ptr<utils::file_hash> skin_hash_;
    // Makes the four records above, off the window's thread.
    std::unique_ptr<game_file_hasher> file_hasher_;
    // While a token request waits for its files, as long as the run is in its state.
    std::optional<wait_cursor> token_wait_cursor_;
    std::map<core::patch_info::server_type, core::patch_info::online_status> server_status_map_;
    std::unique_ptr<app::api> api_;
    std::unique_ptr<core::updater> updater_;
    std::vector<std::string> restart_arguments_;
    startup_probe startup_probe_;
    // Why the last update failed, for the outdated page; empty while none has.
    std::string update_failure_;
    core::update_failure_t update_failure_kind_ = core::update_failure_t::on_this_machine;
};

} // namespace morvek::app
