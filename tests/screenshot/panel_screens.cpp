/*
 * Registers screens of the real launcher window, built by test::build_launcher_window and filled
 * with sample server states, component versions, news, accounts and characters. build_panels does
 * the filling and leaves the window on its login view. signed_in then switches to the signed-in
 * view, picks the list tab and the panel tab by index, and can type a filter into the character
 * list. Most registrars differ only in those choices; one also opens the account panel's server
 * menu after the window has settled. Each builder returns only the window, moved out of the
 * launcher_window.
 */
#include "screen.h"

#include "core/src/account/account_list.h"
#include "core/src/config/component_version.h"
#include "core/src/config/configuration.h"
#include "core/src/config/optioninfo.h"
#include "core/src/patch_info/patch_info.h"
#include "support/launcher_window.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

namespace morvek::screenshot {
namespace {

using core::patch_info::client_component_type;
using core::patch_info::online_status;
using core::patch_info::server_mode;
using core::patch_info::server_type;

// The three game account ids 2001 to 2003 are the aid values the character rows below refer to; a
// character whose aid matched none of them would have no account.
void add_sample_accounts(core::account_list& list)
{
    list.set_credentials("player@example.org", "", "Player One");
    list.set_mid(1001);
    list.add_account(2001, "playerone", 0, 0, 5, 'M', false);
    list.add_account(2002, "gm_helper", 10, 0, 2, 'F', true);
    list.add_account(2003, "oldaccount", 0, 2, 1, 'M', false);

    struct sample {
        int aid, cid;
        const char* name;
        int blevel, jlevel, job;
        char sex;
        bool online;
        int gmlevel;
    };
    const sample characters[] = {
        {2001, 1, "Rowan", 99, 70, 4008, 'M', false, 0},
        {2001, 2, "Brisa", 99, 50, 4021, 'F', false, 0},
        {2001, 3, "Tamsin", 98, 70, 4012, 'F', false, 0},
        {2001, 4, "Odo", 75, 42, 7, 'M', false, 0},
        {2001, 5, "littlefern", 12, 9, 4023, 'F', false, 0},
        {2002, 6, "Helper", 50, 50, 4, 'F', true, 10},
        {2002, 7, "Quill", 1, 1, 0, 'M', false, 10},
        {2003, 8, "Dustin", 60, 40, 19, 'M', false, 0},
    };
    for (const auto& c : characters) {
        // The third argument is cid - 1, so the eight characters get 0 to 7 there; the four zeros
        // and the last zero are the same for every character.
        list.add_character(c.aid, c.cid, c.cid - 1, c.name, c.blevel, c.jlevel, c.job, 0, 0, 0, 0,
                           c.sex, c.online, c.gmlevel, 0);
    }
}

// Builds the window as the controller does and fills its panels as a signed-in session would.
test::launcher_window build_panels(screen_context& screen)
{
    auto& context = screen.context;
    // Every component type gets a version entry in the context before the window is built.
    for (const auto& [id, name] : core::patch_info::component_type_names) {
        context->component_versions()[id] =
            std::make_unique<core::component_version>(static_cast<std::uint32_t>(id), name);
    }
    auto* config = context->configuration();
    // The configuration is loaded from the temporary folder first, so the saved login is written
    // over the settings found there.
    config->load();
    config->save_login("player@example.org", "");
    context->optioninfo()->add_profile("Quilmar Test", "test", "test.example.org", "client.exe", "");

    auto built = test::build_launcher_window(context);
    built.update_progress->set_progress(42, 3, 7, 123'456'789, 987'654'321, 45'678'901, 200'000'000);
    // This login view is what panels_login photographs; signed_in replaces it.
    built.show_login();

    auto* status = built.status.data();
    status->set_server_status(server_type::login_server, online_status::online);
    status->set_server_status(server_type::char_server, online_status::online);
    status->set_server_status(server_type::map_server, online_status::offline);
    status->set_client_status(client_component_type::game_data, "1042", "1042", false);
    status->set_client_status(client_component_type::libraries, "17", "17", true);
    status->set_client_status(client_component_type::launcher, std::nullopt, "5.0.10", false);
    status->set_news(core::patch_info::server_modes(server_mode::notice),
                     "<b>Maintenance</b> on Tuesday from 06:00 to 09:00 UTC.<br/>"
                     "The map servers restart twice during the window.");
    auto* patch_info = built.patch_info.data();
    patch_info->set_version_state(client_component_type::game_data, "1042", "1042", false);
    patch_info->set_version_state(client_component_type::libraries, "17", "17", true);
    patch_info->set_version_state(client_component_type::launcher, "5.0.11", "5.0.10", false);

    auto* list = context->account_list();
    // Both connections are made before publish_accounts and publish_characters, because those emit
    // the signals once and anything connected afterwards would miss them.
    QObject::connect(list, &core::account_list::updated_accounts, built.account_list.data(),
                     &gui::account_list_widget::set_accounts);
    QObject::connect(list, &core::account_list::updated_characters, built.character_list.data(),
                     &gui::character_list_widget::set_characters);
    add_sample_accounts(*list);
    list->publish_accounts();
    list->publish_characters();
    // The account panel gets its user directly rather than through a signal.
    built.account_info->set_user(list->email(), list->display_name(), list->accounts());
    return built;
}

// list_tab picks the tab of the list panel and panel_tab the tab of the right-hand panels; for
// example, signed_in(screen, 1, 1) shows the second tab of each.
std::unique_ptr<QWidget> signed_in(screen_context& screen, int list_tab, int panel_tab,
                                   const QString& filter = {})
{
    auto panels = build_panels(screen);
    panels.show_signed_in();
    panels.list_tabs->tabs()->setCurrentIndex(list_tab);
    panels.panel_tabs->tabs()->setCurrentIndex(panel_tab);
    if (!filter.isEmpty()) {
        auto* field = panels.character_list->findChild<QLineEdit*>();
        field->setText(filter);
        // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand to make
        // the list filter as though the text had been typed.
        Q_EMIT field->textEdited(filter);
    }
    // Only the window leaves the function; the other members of the launcher_window are dropped
    // here.
    return std::move(panels.window);
}

// Returns the window as build_panels leaves it, on its login view.
const registrar login("panels_login", [](screen_context& screen) -> std::unique_ptr<QWidget> {
    return std::move(build_panels(screen).window);
});

const registrar characters("panels_characters",
                           [](screen_context& screen) { return signed_in(screen, 0, 0); });

const registrar character_filter("panels_character_filter", [](screen_context& screen) {
    return signed_in(screen, 0, 0, QStringLiteral("job#guardian"));
});

const registrar game_accounts("panels_game_accounts",
                              [](screen_context& screen) { return signed_in(screen, 1, 1); });

const registrar guest("panels_guest", [](screen_context& screen) { return signed_in(screen, 2, 2); });

// The account panel's server menu open under its button, as a click leaves it.
const registrar server_menu(
    "panels_server_menu", [](screen_context& screen) { return signed_in(screen, 0, 0); },
    [](QWidget& window) {
        // Runs after the window has settled. Each push button inside the first account_info_widget
        // that has a menu pops it up at the button's lower-left corner; main then waits for those
        // popups to be exposed.
        for (auto* button : window.findChildren<gui::account_info_widget*>().front()->findChildren<QPushButton*>()) {
            if (QMenu* menu = button->menu()) menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        }
    });

const registrar update_progress("panels_update_progress",
                                [](screen_context& screen) -> std::unique_ptr<QWidget> {
                                    auto panels = build_panels(screen);
                                    // The page shows the progress that build_panels already set on
                                    // it.
                                    panels.window->show_page(gui::main_window::update_progress_page);
                                    return std::move(panels.window);
                                });

} // namespace
} // namespace morvek::screenshot
