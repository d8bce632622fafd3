// The controller's ways out of the launcher: the service's pages, the control panel, the game
// folders, the companion AI's configuration program, the settings page and the report.

#include "app/src/controller/app_controller.h"

#include "app/src/controller/game_file_hasher.h"
#include "app/src/controller/report.h"
#include "app/src/controller/service_links.h"
#include "app/src/controller/wait_cursor.h"
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/config/launcher_files.h"
#include "core/src/config/optioninfo.h"
#include "core/src/system/sysinfo.h"
#include "gui/src/panels/account_info_widget.h"
#include "gui/src/lists/account_list_widget.h"
#include "gui/src/lists/character_list_widget.h"
#include "gui/src/main_window.h"
#include "gui/src/panels/options_widget.h"
#include "gui/src/panels/patch_info_widget.h"
#include "gui/src/settings/settings_main_widget.h"
#include "gui/src/settings/settings_mini_widget.h"
#include "utils/src/file_hash.h"
#include "utils/src/format.h"
#include "utils/src/text.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QSysInfo>

namespace morvek::app {

// Wires the panel and window signals to the controller's slots, so `ui_widgets_` must be set
// before this runs because it is dereferenced here. Several actions have more than one source: the
// report comes from the patch panel and the main window, the settings page from the main window
// and the compact settings panel, and the account page from the account info and the account list.
void app_controller::connect_panels()
{
    const auto& ui = *ui_widgets_;
    connect(ui.patch_info.data(), &gui::patch_info_widget::request_open_logs_folder, this,
            &app_controller::open_logs_folder);
    // Both report signals end in on_report_requested, so the two buttons share one save path.
    connect(ui.patch_info.data(), &gui::patch_info_widget::do_report, this, [this] { on_report_requested(); });
    connect(main_window_.get(), &gui::main_window::do_report, this, [this] { on_report_requested(); });
    connect(main_window_.get(), &gui::main_window::do_show_settings, this, &app_controller::show_settings);
    connect(ui.options.data(), &gui::options_widget::do_show_help, this, &app_controller::open_help_link);
    connect(ui.options.data(), &gui::options_widget::do_show_server_info, this,
            &app_controller::open_server_info_link);
    connect(ui.options.data(), &gui::options_widget::do_show_faq, this, &app_controller::open_faq_link);
    connect(ui.options.data(), &gui::options_widget::do_show_tos, this, &app_controller::open_tos_link);
    connect(ui.account_info.data(), &gui::account_info_widget::do_create_game_account, this,
            &app_controller::open_create_account_link);
    connect(ui.account_list.data(), &gui::account_list_widget::do_create_game_account, this,
            &app_controller::open_create_account_link);
    connect(ui.account_list.data(), &gui::account_list_widget::do_show_account_cp, this,
            &app_controller::open_account_cp);
    connect(ui.character_list.data(), &gui::character_list_widget::do_show_character_cp, this,
            &app_controller::open_character_cp);

    // Each folder request from the compact settings panel maps to one open_*_folder slot, which
    // passes a fixed sub-folder to open_game_folder.
    auto* mini = ui.settings_mini.data();
    connect(mini, &gui::settings_mini_widget::request_open_vq_folder, this, &app_controller::open_vq_folder);
    connect(mini, &gui::settings_mini_widget::request_open_skin_folder, this, &app_controller::open_skin_folder);
    connect(mini, &gui::settings_mini_widget::request_open_emblem_folder, this, &app_controller::open_emblem_folder);
    connect(mini, &gui::settings_mini_widget::request_open_userai_folder, this, &app_controller::open_userai_folder);
    connect(mini, &gui::settings_mini_widget::request_open_screenshot_folder, this,
            &app_controller::open_screenshot_folder);
    connect(mini, &gui::settings_mini_widget::request_open_replay_folder, this, &app_controller::open_replay_folder);
    connect(mini, &gui::settings_mini_widget::request_open_chat_folder, this, &app_controller::open_chat_folder);
    connect(mini, &gui::settings_mini_widget::request_open_whisper_folder, this,
            &app_controller::open_whisper_folder);
    connect(mini, &gui::settings_mini_widget::request_show_main_settings, this, &app_controller::show_settings);
    // The companion configuration is reached from the compact panel here and from the main
    // settings page below, and both run the same slot.
    connect(mini, &gui::settings_mini_widget::request_open_companion_config, this,
            &app_controller::run_companion_config);
    connect(ui.settings_main.data(), &gui::settings_main_widget::request_open_companion_config, this,
            &app_controller::run_companion_config);
}

// Shared by the five service-page links, which differ only in the page constant. The current
// server profile is held weakly, so lock() gives null when no profile is selected. The URL is
// built from that profile's web host and the page.
void app_controller::open_profile_page(std::string_view page)
{
    const auto profile = context_->optioninfo()->current_profile().lock();
    // With no profile selected, no browser opens and no message is shown.
    if (!profile) return;
    const auto url = links::web_page(profile->web_host, page);
    // An invalid URL is dropped without notice, so the browser is asked only for URLs that pass
    // this check.
    if (url.isValid()) QDesktopServices::openUrl(url);
}

void app_controller::open_create_account_link()
{
    open_profile_page(links::create_account_page);
}

void app_controller::open_faq_link()
{
    open_profile_page(links::faq_page);
}

void app_controller::open_help_link()
{
    open_profile_page(links::help_page);
}

void app_controller::open_server_info_link()
{
    open_profile_page(links::server_info_page);
}

void app_controller::open_tos_link()
{
    open_profile_page(links::tos_page);
}

// The control-panel links are built from the id alone, so they do not depend on the current
// profile as the service pages do.
void app_controller::open_account_cp(int id)
{
    QDesktopServices::openUrl(links::account_control_panel(id));
}

void app_controller::open_character_cp(int id)
{
    QDesktopServices::openUrl(links::character_control_panel(id));
}

// Every folder slot goes through here. prepare_game_folders runs on each call, before the
// sub-folder's path is built and handed to the desktop's file manager.
void app_controller::open_game_folder(const std::string& sub_folder)
{
    const auto* config = context_->configuration();
    config->prepare_game_folders();
    QDesktopServices::openUrl(links::folder(links::game_folder(*config, sub_folder)));
}

void app_controller::open_vq_folder()
{
    open_game_folder("");
}

void app_controller::open_skin_folder()
{
    open_game_folder("skin");
}

void app_controller::open_emblem_folder()
{
    open_game_folder("emblem");
}

void app_controller::open_userai_folder()
{
    // A nested path, two levels below the game folder, passed as a single string.
    open_game_folder("AI/USER_AI");
}

void app_controller::open_screenshot_folder()
{
    open_game_folder("ScreenShot");
}

void app_controller::open_replay_folder()
{
    open_game_folder("Replay");
}

void app_controller::open_chat_folder()
{
    open_game_folder("Chat");
}

void app_controller::open_whisper_folder()
{
    open_game_folder("Whisper");
}

void app_controller::open_logs_folder()
{
    // The explicit std::string is needed because open_game_folder takes a const std::string&.
    open_game_folder(std::string(core::launcher_files::logs_folder));
}

// When a configuration program is found, it is launched in the companion AI directory with no
// arguments. When none is found, that directory is opened in the file manager instead.
void app_controller::run_companion_config()
{
    const auto* config = context_->configuration();
    const auto folder = config->companion_ai_directory();
    if (const auto program = links::companion_config_program(*config)) {
        if (config->launch_process(*program, folder, {})) return;
        // Without a main window, a failed launch gives no feedback.
        if (main_window_) {
            main_window_->show_message("Error",
                                       "There was an error while running the Companion AI configuration "
                                       "program.\n\nPlease try again or report the issue.",
                                       gui::message_button{"Ok", std::nullopt});
        }
        // This return keeps a failed launch from also opening the folder.
        return;
    }
    QDesktopServices::openUrl(links::folder(folder));
}

// reload runs on every call, even without a main window, so the settings page shows the
// configuration as it is now each time it is opened.
void app_controller::show_settings()
{
    if (main_window_) main_window_->show_page(gui::main_window::settings_page);
    if (ui_widgets_->settings_main) ui_widgets_->settings_main->reload();
}

// The four fingerprints go in a fixed order: executable, orid, custom, skin. The time is read on
// each call, so every log carries the moment it was built.
std::string app_controller::version_checker_log() const
{
    return report::version_checker_log(context_->sysinfo()->version_text(),
                                       {executable_hash_.get(), orid_hash_.get(), custom_hash_.get(),
                                        skin_hash_.get()},
                                       context_->component_versions(), QDateTime::currentDateTimeUtc());
}

// The dialog starts at the report's default file name. Cancelling it gives an empty string and
// therefore an empty path.
void app_controller::save_report()
{
    const auto default_file = utils::to_qstring(report::default_file());
    const auto chosen = QFileDialog::getSaveFileName(main_window_.get(), QStringLiteral("Save As"), default_file,
                                                     QStringLiteral("Text files (*.txt);;All files (*.*)"));
    const auto file = utils::path_from_string(utils::to_string(chosen));
    // A cancelled dialog writes nothing and shows no message.
    if (file.empty()) return;
    // The fingerprints as the files are hashed: a hash still under way is waited for, with the
    // window live and showing that it is busy until the report is written or the run ends.
    auto busy = std::make_shared<wait_cursor>();
    // The cursor is held by a shared_ptr because the action is stored as a std::function, which
    // needs a copyable callable. The busy cursor lasts until the last copy of the action is
    // destroyed. When no game file is still awaited, when_hashed runs the action at once, inside
    // this call.
    file_hasher_->when_hashed(game_files, [this, file, busy] { write_report(file); });
}

// The report text is the version-checker log followed by the system lines, which include the
// kernel version from QSysInfo. The return value tells whether the file was written, even when no
// window is there to show the outcome.
bool app_controller::write_report(const std::filesystem::path& file)
{
    const auto* config = context_->configuration();
    bool written = false;
    {
        const wait_cursor writing;
        written = report::write(
            file, report::report_text(version_checker_log(),
                                      report::system_lines(*context_->sysinfo(), *config,
                                                           utils::to_string(QSysInfo::kernelVersion()))));
    }

    // On failure, the message names the path that could not be written.
    if (main_window_) {
        main_window_->show_message("Report generation",
                                   written ? std::string("Report saved successfully.")
                                           : utils::format("Unable to write file {}.", utils::path_to_string(file)),
                                   gui::message_button{"Ok", std::nullopt});
    }
    return written;
}

void app_controller::on_report_requested()
{
    save_report();
}

} // namespace morvek::app
