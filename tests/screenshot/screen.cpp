/*
 * Keeps the list of screens that the registrar objects fill during static initialisation, and
 * builds the main window from five parts for the screens to photograph. stand_in_parts makes each
 * part a centred label naming its panel, and build_main_window hands the parts to gui::main_window
 * and opens its home page. A screen that needs a real panel replaces that part before calling
 * build_main_window.
 */
#include "screen.h"

#include "widgets/src/add_page.h"
#include "widgets/src/add_tab.h"
#include "widgets/src/single_tab_widget.h"
#include "widgets/src/stack_widget.h"
#include "widgets/src/tab_widget.h"
#include "widgets/src/widget.h"

#include <QLabel>

namespace morvek::screenshot {
namespace {

// Gives a centred label to the caller, who hands it to a widget.
std::unique_ptr<QLabel> note(const QString& text)
{
    auto label = std::make_unique<QLabel>(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

std::vector<screen>& screens()
{
    // A function-local static is created on its first call, so registrars in other files can
    // append to it during static initialisation whatever order those files' objects are
    // constructed in; main sorts the list by name because that order is not fixed.
    static std::vector<screen> all;
    return all;
}

registrar::registrar(std::string name, screen_builder build, screen_step once_shown)
{
    // A name that is already registered is appended again as a second entry.
    screens().push_back({std::move(name), std::move(build), std::move(once_shown)});
}

main_window_parts stand_in_parts()
{
    main_window_parts parts;

    auto account_stack = std::make_unique<widgets::stack_widget>();
    widgets::add_page(account_stack.get(),
                      std::make_unique<widgets::single_tab_widget>("Account", note("(login form)")));
    parts.account_stack = std::move(account_stack);

    auto list_stack = std::make_unique<widgets::stack_widget>();
    auto lists = std::make_unique<widgets::tab_widget>();
    widgets::add_tab(lists.get(), std::make_unique<widgets::widget>("Game accounts", note("(account list)")));
    widgets::add_tab(lists.get(), std::make_unique<widgets::widget>("Characters", note("(character list)")));
    widgets::add_page(list_stack.get(), std::move(lists));
    parts.list_stack = std::move(list_stack);

    parts.tools_panel = std::make_unique<widgets::single_tab_widget>("Tools", note("(tools)"));

    auto panel_tabs = std::make_unique<widgets::tab_widget>();
    widgets::add_tab(panel_tabs.get(), std::make_unique<widgets::widget>("Status", note("(status)")));
    widgets::add_tab(panel_tabs.get(), std::make_unique<widgets::widget>("Detailed Patch Info", note("(patch information)")));
    widgets::add_tab(panel_tabs.get(), std::make_unique<widgets::widget>("Settings", note("(settings)")));
    parts.panel_tabs = std::move(panel_tabs);

    // Only these two extra pages are given; the home page comes from main_window itself.
    parts.pages[gui::main_window::update_progress_page] = std::make_unique<widgets::single_tab_widget>("Client update", note("(update progress)"));
    parts.pages[gui::main_window::settings_page] = std::make_unique<widgets::single_tab_widget>("Game settings", note("(game settings)"));
    return parts;
}

// The default argument calls stand_in_parts anew for each call, and every part is moved into the
// window, which owns them afterwards.
std::unique_ptr<gui::main_window> build_main_window(screen_context& context, main_window_parts parts)
{
    auto window = std::make_unique<gui::main_window>(
        context.context, std::move(parts.account_stack), std::move(parts.list_stack),
        std::move(parts.tools_panel), std::move(parts.panel_tabs), std::move(parts.pages));
    // The first registered page is current until something is shown; the launcher starts on a
    // status message and then comes home, so the screens start at home too.
    window->show_page(gui::main_window::home_page);
    return window;
}

} // namespace morvek::screenshot
