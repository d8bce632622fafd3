#include "screen.h"

#include "core/src/account/account_list.h"
#include "core/src/config/component_version.h"
#include "core/src/config/configuration.h"
#include "core/src/config/optioninfo.h"
#include "core/src/patch_info/patch_info.h"
#include "gui/src/panels/account_info_widget.h"
#include "gui/src/lists/account_list_widget.h"
#include "gui/src/lists/character_list_widget.h"
#include "gui/src/panels/guest_form_widget.h"
#include "gui/src/panels/login_form_widget.h"
#include "gui/src/panels/options_widget.h"
#include "gui/src/panels/patch_info_widget.h"
#include "gui/src/settings/settings_mini_widget.h"
#include "gui/src/panels/status_widget.h"
#include "gui/src/panels/update_progress_widget.h"
#include "widgets/src/add_page.h"
#include "widgets/src/add_tab.h"
#include "widgets/src/stack_widget.h"
#include "widgets/src/tab_widget.h"

#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>

namespace morvek::screenshot {
namespace {

using core::patch_info::client_component_type;
using core::patch_info::online_status;
using core::patch_info::server_mode;
using core::patch_info::server_type;

// The home page's real panels, filled with sample data, and handles to switch what they show.
struct panel_window {
    std::unique_ptr<gui::main_window> window;
    QPointer<widgets::stack_widget> account_stack;
    QPointer<gui::account_info_widget> account_panel;
    QPointer<widgets::stack_widget> list_stack;
    QPointer<widgets::tab_widget> lists;
    QPointer<gui::character_list_widget> characters;
    QPointer<widgets::tab_widget> panel_tabs;
};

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
        list.add_character(c.aid, c.cid, c.cid - 1, c.name, c.blevel, c.jlevel, c.job, 0, 0, 0, 0,
                           c.sex, c.online, c.gmlevel, 0);
    }
}

// Builds the panels as the controller does and fills them as a signed-in session would.
panel_window build_panels(screen_context& screen)
{
    auto& context = screen.context;
    for (const auto& [id, name] : core::patch_info::component_type_names) {
        context->component_versions()[id] =
            std::make_unique<core::component_version>(static_cast<std::uint32_t>(id), name);
    }
    auto* config = context->configuration();
    config->load();
    config->save_login("player@example.org", "");
    context->optioninfo()->add_profile("Quilmar Test", "test", "test.example.org", "client.exe", "");

    panel_window result;
    // The game settings page stays a stand-in; every other part is real.
    auto parts = stand_in_parts();

    auto panel_tabs = std::make_unique<widgets::tab_widget>(Qt::AlignTop);
    auto [status_index, status] =
        widgets::add_tab(panel_tabs.get(), std::make_unique<gui::status_widget>(context));
    auto [patch_index, patch_info] =
        widgets::add_tab(panel_tabs.get(), std::make_unique<gui::patch_info_widget>(context));
    widgets::add_tab(panel_tabs.get(), std::make_unique<gui::settings_mini_widget>());
    result.panel_tabs = panel_tabs.get();

    auto account_stack = std::make_unique<widgets::stack_widget>();
    auto [login_index, login] =
        widgets::add_page(account_stack.get(), std::make_unique<gui::login_form_widget>(context));
    auto [panel_index, account_panel] = widgets::add_page(
        account_stack.get(), std::make_unique<gui::account_info_widget>(context));
    result.account_stack = account_stack.get();
    result.account_panel = account_panel;

    auto list_stack = std::make_unique<widgets::stack_widget>();
    widgets::add_page(list_stack.get(), std::make_unique<QWidget>());
    auto [lists_index, lists] =
        widgets::add_page(list_stack.get(), std::make_unique<widgets::tab_widget>());
    auto [characters_index, characters] = widgets::add_tab(
        lists.data(), std::make_unique<gui::character_list_widget>(context));
    auto [accounts_index, accounts] =
        widgets::add_tab(lists.data(), std::make_unique<gui::account_list_widget>(context));
    widgets::add_tab(lists.data(), std::make_unique<gui::guest_form_widget>(context));
    result.list_stack = list_stack.get();
    result.lists = lists;
    result.characters = characters;

    auto progress = std::make_unique<gui::update_progress_widget>();
    progress->set_progress(42, 3, 7, 123'456'789, 987'654'321, 45'678'901, 200'000'000);

    parts.account_stack = std::move(account_stack);
    parts.list_stack = std::move(list_stack);
    parts.tools_panel = std::make_unique<gui::options_widget>(context);
    parts.panel_tabs = std::move(panel_tabs);
    parts.pages[1] = std::move(progress);
    result.window = build_main_window(screen, std::move(parts));

    login->set_saved_login();
    account_panel->set_servers();

    status->set_server_status(server_type::login_server, online_status::online);
    status->set_server_status(server_type::char_server, online_status::online);
    status->set_server_status(server_type::map_server, online_status::offline);
    status->set_client_status(client_component_type::game_data, "1042", "1042", false);
    status->set_client_status(client_component_type::libraries, "17", "17", true);
    status->set_client_status(client_component_type::launcher, std::nullopt, "5.0.10", false);
    status->set_news(core::patch_info::server_modes(server_mode::notice),
                     "<b>Maintenance</b> on Tuesday from 06:00 to 09:00 UTC.<br/>"
                     "The map servers restart twice during the window.");
    patch_info->set_version_state(client_component_type::game_data, "1042", "1042", false);
    patch_info->set_version_state(client_component_type::libraries, "17", "17", true);
    patch_info->set_version_state(client_component_type::launcher, "5.0.11", "5.0.10", false);

    auto* list = context->account_list();
    QObject::connect(list, &core::account_list::updated_accounts, accounts.data(),
                     &gui::account_list_widget::set_accounts);
    QObject::connect(list, &core::account_list::updated_characters, characters.data(),
                     &gui::character_list_widget::set_characters);
    add_sample_accounts(*list);
    list->publish_accounts();
    list->publish_characters();
    account_panel->set_user(list->email(), list->display_name(), list->accounts());
    return result;
}

std::unique_ptr<QWidget> signed_in(screen_context& screen, int list_tab, int panel_tab,
                                   const QString& filter = {})
{
    auto panels = build_panels(screen);
    panels.account_stack->show_widget(panels.account_panel);
    panels.list_stack->show_widget(panels.lists);
    panels.lists->tabs()->setCurrentIndex(list_tab);
    panels.panel_tabs->tabs()->setCurrentIndex(panel_tab);
    if (!filter.isEmpty()) {
        auto* field = panels.characters->findChild<QLineEdit*>();
        field->setText(filter);
        Q_EMIT field->textEdited(filter);
    }
    return std::move(panels.window);
}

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

const registrar update_progress("panels_update_progress",
                                [](screen_context& screen) -> std::unique_ptr<QWidget> {
                                    auto panels = build_panels(screen);
                                    panels.window->show_page(1);
                                    return std::move(panels.window);
                                });

} // namespace
} // namespace morvek::screenshot
