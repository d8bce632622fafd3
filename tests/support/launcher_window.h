#pragma once

// The main window with every panel of the program, built by the program's own builder, for the
// tests of the gui layer and the screenshots, which do not link the controller. Header only: the
// test support library does not link the gui layer.

#include "core/src/config/context.h"
#include "gui/src/launcher_window.h"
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
#include "widgets/src/stack_widget.h"
#include "widgets/src/tab_widget.h"

#include <memory>

namespace morvek::test {

struct launcher_window : gui::launcher_panels {
    std::unique_ptr<gui::main_window> window;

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

// As the controller's start builds it, with the server list of the loaded configuration.
inline launcher_window build_launcher_window(const std::shared_ptr<core::context>& context)
{
    auto built = gui::build_launcher_window(context);
    launcher_window window;
    static_cast<gui::launcher_panels&>(window) = built.panels;
    window.window = std::move(built.window);
    if (window.account_info) window.account_info->set_servers();
    return window;
}

} // namespace morvek::test
