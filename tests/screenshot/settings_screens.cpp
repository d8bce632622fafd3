/*
 * Registers four screens of the game settings page, one per tab index from 0 to 3. Each screen
 * puts a real settings page into the main window's settings_page slot among the default parts and
 * gives it two fake graphics adapters: the first has three modes and the second has one.
 */
#include "screen.h"

#include "gui/src/settings/settings_main_widget.h"
#include "support/fake_adapter_source.h"

#include <QTabWidget>

namespace morvek::screenshot {
namespace {

// The game settings page on the main window, with two sample graphics adapters and the given tab.
std::unique_ptr<QWidget> settings_window(screen_context& context, int tab)
{
    auto page = std::make_unique<gui::settings_main_widget>(context.context);
    // The adapter source is set before reload, the first call here that asks the page to load.
    page->set_adapter_source_factory(test::fake_adapter_source::factory(
        {test::make_fake_adapter("DISPLAY1", 0x11111111,
                                 {test::fake_mode(1280, 720), test::fake_mode(1920, 1080),
                                  test::fake_mode(2560, 1440, 144)}),
         test::make_fake_adapter("DISPLAY2", 0x22222222, {test::fake_mode(1920, 1200)})}));
    // Kept as a raw pointer because the unique_ptr is moved into the parts, and from there into
    // the window, which then owns the page.
    gui::settings_main_widget* settings = page.get();

    auto parts = stand_in_parts();
    parts.pages[gui::main_window::settings_page] = std::move(page);
    auto window = build_main_window(context, std::move(parts));
    // The page is shown first, then reloaded, and only then is its tab chosen.
    window->show_page(gui::main_window::settings_page);
    settings->reload();
    settings->tabs()->setCurrentIndex(tab);
    return window;
}

const registrar graphics("settings_graphics", [](screen_context& context) {
    return settings_window(context, 0);
});
const registrar sound("settings_sound", [](screen_context& context) {
    return settings_window(context, 1);
});
const registrar controls("settings_controls", [](screen_context& context) {
    return settings_window(context, 2);
});
const registrar interface("settings_interface", [](screen_context& context) {
    return settings_window(context, 3);
});

} // namespace
} // namespace morvek::screenshot
