#pragma once

#include <QPointer>

#include <memory>

namespace morvek::core {
class context;
}

namespace morvek::widgets {
class stack_widget;
class tab_widget;
} // namespace morvek::widgets

namespace morvek::gui {

class account_info_widget;
class account_list_widget;
class character_list_widget;
class guest_form_widget;
class login_form_widget;
class main_window;
class options_widget;
class patch_info_widget;
class settings_main_widget;
class settings_mini_widget;
class status_widget;
class update_progress_widget;

// Every panel of the program. They belong to the main window's widget tree; a panel that is gone
// reads as null.
struct launcher_panels {
    QPointer<guest_form_widget> guest_form;
    QPointer<login_form_widget> login_form;
    QPointer<account_info_widget> account_info;
    QPointer<account_list_widget> account_list;
    QPointer<character_list_widget> character_list;
    QPointer<status_widget> status;
    QPointer<settings_mini_widget> settings_mini;
    QPointer<patch_info_widget> patch_info;
    QPointer<options_widget> options;
    QPointer<settings_main_widget> settings_main;
    QPointer<update_progress_widget> update_progress;
    QPointer<widgets::stack_widget> account_stack;
    QPointer<widgets::stack_widget> list_stack;
    QPointer<widgets::tab_widget> list_tabs;
    QPointer<widgets::tab_widget> panel_tabs;
};

struct launcher_window {
    std::unique_ptr<main_window> window;
    launcher_panels panels;
};

// Builds every panel and the main window that holds them. The order of making them is the order of
// the keyboard's focus chain, so the program and its tests build the window here alone.
launcher_window build_launcher_window(const std::shared_ptr<core::context>& context);

} // namespace morvek::gui
