#pragma once

// The main window with every panel of the program, built as the controller's init builds it: the
// same panels, made in the same order and put in the same places, so that what depends on that
// order (the keyboard's focus chain, the panels' look) is the program's. For the tests of the gui
// layer and the screenshots, which do not link the controller. Header only: the test support
// library does not link the gui layer.

#include "core/src/config/context.h"
#include "gui/src/lists/account_list_widget.h"
#include "gui/src/lists/character_list_widget.h"
#include "gui/src/main_window.h"
#include "gui/src/panels/account_info_widget.h"
#include "gui/src/panels/guest_form_widget.h"
#include "gui/src/panels/login_form_widget.h"
#include "gui/src/panels/options_widget.h"
#include "gui/src/panels/patch_info_widget.h"
#include "gui/src/panels/status_widget.h"
#include "gui/src/panels/update_progress_widget.h"
#include "gui/src/settings/settings_main_widget.h"
#include "gui/src/settings/settings_mini_widget.h"
#include "widgets/src/add_page.h"
#include "widgets/src/add_tab.h"
#include "widgets/src/stack_widget.h"
#include "widgets/src/tab_widget.h"

#include <QPointer>

#include <memory>
#include <unordered_map>

namespace morvek::test {

struct launcher_window {
    std::unique_ptr<gui::main_window> window;
    QPointer<widgets::tab_widget> panel_tabs;
    QPointer<gui::status_widget> status;
    QPointer<gui::patch_info_widget> patch_info;
    QPointer<widgets::stack_widget> account_stack;
    QPointer<gui::login_form_widget> login_form;
    QPointer<gui::account_info_widget> account_info;
    QPointer<widgets::stack_widget> list_stack;
    QPointer<widgets::tab_widget> list_tabs;
    QPointer<gui::character_list_widget> character_list;
    QPointer<gui::account_list_widget> account_list;
    QPointer<gui::guest_form_widget> guest_form;
    QPointer<gui::update_progress_widget> update_progress;

    // The home page as the program shows it once it waits for a login: the login form filled from
    // the stored login, an empty list column.
    void show_login() const
    {
        window->show_page(gui::main_window::home_page);
        login_form->set_saved_login();
        account_stack->show_widget(login_form);
        list_stack->show_index(0);
    }

    // The home page of a signed-in player: the account panel and the lists.
    void show_signed_in() const
    {
        window->show_page(gui::main_window::home_page);
        account_stack->show_widget(account_info);
        list_stack->show_widget(list_tabs);
    }
};

inline launcher_window build_launcher_window(const std::shared_ptr<core::context>& context)
{
    launcher_window built;

    auto panel_tabs = std::make_unique<widgets::tab_widget>(Qt::AlignTop);
    built.panel_tabs = panel_tabs.get();
    built.status = widgets::add_tab(panel_tabs.get(), std::make_unique<gui::status_widget>(context)).second;
    built.patch_info = widgets::add_tab(panel_tabs.get(), std::make_unique<gui::patch_info_widget>(context)).second;
    widgets::add_tab(panel_tabs.get(), std::make_unique<gui::settings_mini_widget>());

    auto options = std::make_unique<gui::options_widget>(context);

    auto account_stack = std::make_unique<widgets::stack_widget>();
    built.account_stack = account_stack.get();
    built.login_form = widgets::add_page(account_stack.get(), std::make_unique<gui::login_form_widget>(context)).second;
    built.account_info =
        widgets::add_page(account_stack.get(), std::make_unique<gui::account_info_widget>(context)).second;

    auto list_stack = std::make_unique<widgets::stack_widget>();
    built.list_stack = list_stack.get();
    widgets::add_page(list_stack.get(), std::make_unique<QWidget>());
    built.list_tabs = widgets::add_page(list_stack.get(), std::make_unique<widgets::tab_widget>()).second;
    built.character_list =
        widgets::add_tab(built.list_tabs.data(), std::make_unique<gui::character_list_widget>(context)).second;
    built.account_list =
        widgets::add_tab(built.list_tabs.data(), std::make_unique<gui::account_list_widget>(context)).second;
    built.guest_form =
        widgets::add_tab(built.list_tabs.data(), std::make_unique<gui::guest_form_widget>(context)).second;

    auto update_progress = std::make_unique<gui::update_progress_widget>();
    built.update_progress = update_progress.get();
    auto settings_main = std::make_unique<gui::settings_main_widget>(context);

    std::unordered_map<gui::page_id, std::unique_ptr<QWidget>> pages;
    pages.emplace(1, std::move(update_progress));
    pages.emplace(2, std::move(settings_main));
    built.window = std::make_unique<gui::main_window>(context, std::move(account_stack), std::move(list_stack),
                                                      std::move(options), std::move(panel_tabs), std::move(pages));
    if (built.account_info) built.account_info->set_servers();
    return built;
}

} // namespace morvek::test
