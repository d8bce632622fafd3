// The controller's construction, its user interface and its destruction.

#include "app/src/controller/app_controller.h"

#include "app/src/controller/game_file_hasher.h"
#include "core/src/account/account_list.h"
#include "core/src/crypto/builtin_text.h"
#include "core/src/config/component_version.h"
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/config/restart.h"
#include "core/src/update/updater.h"
#include "gui/src/panels/account_info_widget.h"
#include "gui/src/lists/account_list_widget.h"
#include "gui/src/lists/character_list_widget.h"
#include "gui/src/panels/guest_form_widget.h"
#include "gui/src/panels/login_form_widget.h"
#include "gui/src/main_window.h"
#include "gui/src/panels/options_widget.h"
#include "gui/src/panels/patch_info_widget.h"
#include "gui/src/settings/settings_main_widget.h"
#include "gui/src/settings/settings_mini_widget.h"
#include "gui/src/panels/status_widget.h"
#include "gui/src/panels/update_progress_widget.h"
#include "utils/src/file_hash.h"
#include "utils/src/text.h"
#include "widgets/src/stack_widget.h"
#include "widgets/src/tab_widget.h"

#include <QCoreApplication>
#include <QFinalState>
#include <QMetaType>
#include <QState>
#include <QStateMachine>
#include <QTabWidget>

#include <utility>

namespace morvek::app {
namespace {

// The process's arguments without the first, which is the program itself. For "launcher --x" the
// result is {"--x"}, and it is empty when nothing follows the program. This list is the default
// that set_restart_arguments can replace.
std::vector<std::string> own_arguments()
{
    const auto all = QCoreApplication::arguments();
    std::vector<std::string> arguments;
    for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(all[i].toStdString());
    return arguments;
}

} // namespace

// Builds a new context with core::context::create and delegates to the constructor that takes one.
app_controller::app_controller(QObject* parent)
    : app_controller(core::context::create(), parent)
{
}

// Members are set in declaration order, and context_ is declared before api_ and updater_. Both
// therefore receive the context that has already been moved in, not the emptied parameter.
app_controller::app_controller(std::shared_ptr<core::context> context, QObject* parent)
    : QObject(parent)
    , ui_widgets_(std::make_unique<ui_widgets>())
    , context_(std::move(context))
    , machine_(std::make_unique<QStateMachine>())
    , api_(std::make_unique<app::api>(context_))
    , updater_(std::make_unique<core::updater>(context_))
    , restart_arguments_(own_arguments())
{
    // The configuration has read the install id already, under Qt's default names: the names
    // set here must not move it.
    QCoreApplication::setApplicationName(QStringLiteral("Quilmar-Launcher"));
    // The domain comes from the built-in text and is converted to a QString; the value itself is
    // not spelled out here.
    QCoreApplication::setOrganizationDomain(utils::to_qstring(core::builtin::organization_domain()));
    QCoreApplication::setOrganizationName(QStringLiteral("Quilmar Online"));

    // The state machine carries its events' arguments as QVariants, found by type name.
    core::register_clientupdate_shortdata_meta_type();
    // Registers the type under the exact name "std::string", so lookups by that name find it.
    qRegisterMetaType<std::string>("std::string");
    core::patch_info::register_meta_types();

    // Adds one version record per component type, numbered by the enum's value cast to an unsigned
    // 32-bit integer.
    auto& versions = context_->component_versions();
    for (const auto& [type, name] : core::patch_info::component_type_names) {
        versions.emplace(type, std::make_unique<core::component_version>(static_cast<std::uint32_t>(type), name));
    }
    // Every known server starts out undetermined, until patch information says otherwise.
    for (const auto& entry : core::patch_info::server_type_names) {
        server_status_map_[entry.first] = core::patch_info::online_status::undetermined;
    }
    // This placeholder stays as the notice until a reply supplies one.
    notice_text_ = "--N/A--";

    // The four records must exist before the hasher reports, because file_hash_record dereferences
    // them.
    executable_hash_ = std::make_unique<utils::file_hash>();
    orid_hash_ = std::make_unique<utils::file_hash>();
    custom_hash_ = std::make_unique<utils::file_hash>();
    skin_hash_ = std::make_unique<utils::file_hash>();
    file_hasher_ = std::make_unique<game_file_hasher>(context_->configuration()->game_directory());
    // Each report overwrites the record that file_hash_record selects for that file.
    connect(file_hasher_.get(), &game_file_hasher::report_file_hash, this,
            [this](game_file_t file, const utils::file_hash& record) { file_hash_record(file) = record; });
    // The report connection is made first, so even a report that comes at once reaches its
    // handler.
    file_hasher_->hash_in_turn(game_files);

    // The service connections go in before the machine is built, so reply and updater handlers are
    // in place once the machine runs.
    connect_services();
    build_state_machine();
}

app_controller::~app_controller()
{
    // The machine goes after the services; nothing it could still do may reach them.
    machine_->disconnect(this);
    // disconnect(this) cuts every connection from the machine and from each of its child states to
    // this controller. That way a state's signals during teardown call no handler on a controller
    // that is being destroyed.
    for (auto* state : machine_->findChildren<QAbstractState*>()) state->disconnect(this);
}

utils::file_hash& app_controller::file_hash_record(game_file_t file)
{
    // Each enumerator maps to its own record. A value outside the four falls through to the
    // executable's record.
    switch (file) {
    case game_file_t::executable: return *executable_hash_;
    case game_file_t::orid: return *orid_hash_;
    case game_file_t::custom: return *custom_hash_;
    case game_file_t::skin: return *skin_hash_;
    }
    return *executable_hash_;
}

void app_controller::connect_services()
{
    // Direct: the time-out must become an event before anything else runs.
    connect(api_.get(), &api::network_error, api_.get(), [this] { on_network_error(); }, Qt::DirectConnection);
    // These handlers are plain members, as the class comment requires, and run with the default
    // connection type.
    connect(api_.get(), &api::received_patch_info, this, &app_controller::on_received_patch_info);
    connect(api_.get(), &api::received_account_list, this, &app_controller::on_received_account_list);
    connect(api_.get(), &api::received_token, this, &app_controller::on_received_token);
    connect(updater_.get(), &core::updater::update_failed, this, &app_controller::on_update_failed);
    connect(updater_.get(), &core::updater::update_ok, this, &app_controller::on_update_ok);
    connect(updater_.get(), &core::updater::report_progress, this, &app_controller::on_report_progress);
    connect(updater_.get(), &core::updater::report_launcherdata_version, this,
            &app_controller::on_report_launcherdata_version);
    connect(updater_.get(), &core::updater::report_clientdata_version, this,
            &app_controller::on_report_clientdata_version);
}

void app_controller::init()
{
    auto& ui = *ui_widgets_;

    auto built = gui::build_launcher_window(context_);
    // Only the launcher_panels part is assigned, so progress_page_pending keeps its value.
    static_cast<gui::launcher_panels&>(ui) = built.panels;
    main_window_ = std::move(built.window);
    show_status_message("Initializing...", "Please wait...");
    // The same do_quit signal also quits the application further down. Qt calls slots in
    // connection order, so fsm_done is emitted before quit.
    connect(main_window_.get(), &gui::main_window::do_quit, this, &app_controller::fsm_done);

    // Before the update looks at the launcher's file or a restart starts it.
    core::restore_launcher(updater_->launcher_executable());

    auto* config = context_->configuration();
    config->load();
    // A panel that is gone reads as null, hence the check before set_servers.
    if (ui.account_info) ui.account_info->set_servers();

    auto* accounts = context_->account_list();
    connect(this, &app_controller::signal_server_notice, ui.status.data(), &gui::status_widget::set_news);
    connect(this, &app_controller::signal_server_status, ui.status.data(), &gui::status_widget::set_server_status);
    connect(this, &app_controller::signal_version, ui.patch_info.data(), &gui::patch_info_widget::set_version_state);
    connect(this, &app_controller::signal_version, ui.status.data(), &gui::status_widget::set_client_status);
    connect(ui.login_form.data(), &gui::login_form_widget::do_login, this, &app_controller::fsm_req_account_list);
    connect(ui.account_info.data(), &gui::account_info_widget::do_logout, this, &app_controller::fsm_logout);
    connect(ui.patch_info.data(), &gui::patch_info_widget::do_rescan_client, this, [this] { rescan_client(); });
    // Playing from either list goes through the account list. Its do_run_game signal then starts a
    // master token request, as the next connection shows.
    connect(ui.account_list.data(), &gui::account_list_widget::do_play_idx, accounts,
            &core::account_list::play_account_at);
    connect(ui.character_list.data(), &gui::character_list_widget::do_play_id, accounts,
            &core::account_list::play_account);
    connect(accounts, &core::account_list::do_run_game, this, &app_controller::fsm_req_token_master);
    connect(ui.guest_form.data(), &gui::guest_form_widget::do_login_guest, this, &app_controller::fsm_req_token_guest);
    connect(ui.options.data(), &gui::options_widget::do_run_replay, this, &app_controller::run_replay);
    // Saving a login goes straight to the configuration, with no state transition involved.
    connect(ui.login_form.data(), &gui::login_form_widget::do_save_login, config, &core::configuration::save_login);
    connect(ui.settings_main.data(), &gui::settings_main_widget::dismissed, this, &app_controller::show_home_page);
    connect(accounts, &core::account_list::updated_accounts, ui.account_list.data(),
            &gui::account_list_widget::set_accounts);
    connect(accounts, &core::account_list::updated_characters, ui.character_list.data(),
            &gui::character_list_widget::set_characters);
    // The remaining panel connections come after these and before the window is shown.
    connect_panels();
    connect(main_window_.get(), &gui::main_window::do_quit, QCoreApplication::instance(), &QCoreApplication::quit);

    // The window is shown before the machine starts, so its first states have panels to update.
    // The start-up checks come last, when init is called before the event loop runs.
    main_window_->show();
    machine_->start();
    run_startup_checks();
}

} // namespace morvek::app
