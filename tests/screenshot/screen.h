#pragma once

#include "core/src/config/context.h"
#include "gui/src/main_window.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvek::screenshot {

// What a screen is built from: a shared context over a temporary launcher folder, so nothing of
// the user's own settings is read or written.
struct screen_context
{
    std::shared_ptr<core::context> context;
};

// Builds the window to photograph, in the state to show. The window is shown and given time to
// finish its fades before the picture is taken.
using screen_builder = std::function<std::unique_ptr<QWidget>(screen_context&)>;
// What a screen opens once its window is on screen and settled: a menu pops up where its window
// is. The picture shows the popups that are open over the window.
using screen_step = std::function<void(QWidget& window)>;

struct screen
{
    std::string name;
    screen_builder build;
    screen_step once_shown;
};

std::vector<screen>& screens();

// Registers a screen from a file of this folder:
//     const morvek::screenshot::registrar home("main_window", [](screen_context& c) { ... });
struct registrar
{
    registrar(std::string name, screen_builder build, screen_step once_shown = {});
};

// The main window's parts. The defaults are labelled stand-ins; a screen swaps in real panels.
struct main_window_parts
{
    std::unique_ptr<QWidget> account_stack;
    std::unique_ptr<QWidget> list_stack;
    std::unique_ptr<QWidget> tools_panel;
    std::unique_ptr<QWidget> panel_tabs;
    std::unordered_map<gui::page_id, std::unique_ptr<QWidget>> pages;
};

main_window_parts stand_in_parts();
std::unique_ptr<gui::main_window> build_main_window(screen_context& context,
                                                   main_window_parts parts = stand_in_parts());

} // namespace morvek::screenshot
