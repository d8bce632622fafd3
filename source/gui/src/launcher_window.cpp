/*
 * Builds every panel, records a non-owning QPointer to each in launcher_panels, and moves the
 * top-level containers into main_window, which owns them from then on. Panels that live in a tab
 * or a stack page are handed to add_tab or add_page, and the pointer is read from the second
 * member of what those return. The other containers are made as unique_ptrs, and their raw pointer
 * is saved before the move. The update-progress and settings panels go to main_window in a map
 * keyed by page id.
 */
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
#include "widgets/src/add_page.h"
#include "widgets/src/add_tab.h"
#include "widgets/src/stack_widget.h"
#include "widgets/src/tab_widget.h"

#include <unordered_map>

namespace morvek::gui {

launcher_window build_launcher_window(const std::shared_ptr<core::context>& context)
{
    launcher_panels ui;

    auto panel_tabs = std::make_unique<widgets::tab_widget>(Qt::AlignTop);
    // The raw pointer must be taken before panel_tabs is moved into main_window below; after the
    // move, get() would be null.
    ui.panel_tabs = panel_tabs.get();
    ui.status = widgets::add_tab(panel_tabs.get(), std::make_unique<status_widget>(context)).second;
    ui.patch_info = widgets::add_tab(panel_tabs.get(), std::make_unique<patch_info_widget>(context)).second;
    ui.settings_mini = widgets::add_tab(panel_tabs.get(), std::make_unique<settings_mini_widget>()).second;

    auto options = std::make_unique<options_widget>(context);
    ui.options = options.get();

    auto account_stack = std::make_unique<widgets::stack_widget>();
    ui.account_stack = account_stack.get();
    ui.login_form = widgets::add_page(account_stack.get(), std::make_unique<login_form_widget>(context)).second;
    ui.account_info = widgets::add_page(account_stack.get(), std::make_unique<account_info_widget>(context)).second;

    auto list_stack = std::make_unique<widgets::stack_widget>();
    ui.list_stack = list_stack.get();
    // The stack's first page is an empty widget, so list_tabs becomes its second page.
    widgets::add_page(list_stack.get(), std::make_unique<QWidget>());
    ui.list_tabs = widgets::add_page(list_stack.get(), std::make_unique<widgets::tab_widget>()).second;
    // list_tabs is a QPointer, and data() hands add_tab the plain pointer it expects.
    ui.character_list =
        widgets::add_tab(ui.list_tabs.data(), std::make_unique<character_list_widget>(context)).second;
    ui.account_list = widgets::add_tab(ui.list_tabs.data(), std::make_unique<account_list_widget>(context)).second;
    ui.guest_form = widgets::add_tab(ui.list_tabs.data(), std::make_unique<guest_form_widget>(context)).second;

    auto update_progress = std::make_unique<update_progress_widget>();
    ui.update_progress = update_progress.get();
    auto settings_main = std::make_unique<settings_main_widget>(context);
    ui.settings_main = settings_main.get();

    // The two keys are distinct; emplace would keep the first widget if a key were repeated.
    std::unordered_map<page_id, std::unique_ptr<QWidget>> pages;
    pages.emplace(main_window::update_progress_page, std::move(update_progress));
    pages.emplace(main_window::settings_page, std::move(settings_main));
    auto window = std::make_unique<main_window>(context, std::move(account_stack), std::move(list_stack),
                                                std::move(options), std::move(panel_tabs), std::move(pages));
    // The panels struct is copied out; its QPointers stay valid for as long as the window's widget
    // tree keeps each panel.
    return {std::move(window), ui};
}

} // namespace morvek::gui
