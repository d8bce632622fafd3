// The whole window by keyboard: on every page it shows, each control that Tab or Shift+Tab reaches
// shows plainly that it has the focus.

#include "gui/src/launcher_window.h"

#include "core/src/account/account_list.h"
#include "support/fake_adapter_source.h"
#include "support/launcher_window.h"
#include "support/temp_context.h"
#include "support/ui_driver.h"
#include "support/wait_bounds.h"
#include "widgets/src/stack_widget.h"

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using morvek::core::account_list;
using morvek::test::launcher_window;
namespace ui = morvek::test::ui;

// Two game accounts for the signed-in page. Fields not named in the initialisers keep their
// defaults, and the second account is marked online, so both kinds of row are present.
std::vector<account_list::GameID> two_accounts()
{
    return {{.aid = 2000001, .uid = "alpha01", .count = 2, .sex = 'F'},
            {.aid = 2000002, .uid = "alpha02", .level = 1, .sex = 'M', .online = true}};
}

// Two characters whose aid values match the two accounts above, one per account, so every
// character row belongs to a listed account.
std::vector<account_list::CharacterData> two_characters()
{
    return {{.aid = 2000001, .cid = 150001, .name = "Aria", .account = "alpha01", .blevel = 99, .jlevel = 70,
             .job = 4008, .sex = 'F'},
            {.aid = 2000002, .cid = 150002, .name = "Borin", .account = "alpha02", .blevel = 42, .jlevel = 30,
             .job = 1, .sex = 'M'}};
}

// The home page of a signed-in player with both lists filled, showing one tab of the list column
// and one of the panel column.
void signed_in(const launcher_window& window, QWidget* list_tab, QWidget* panel_tab)
{
    // The same two accounts feed both the user panel and the account list. Both lists are filled
    // before show_signed_in, so the page appears already populated.
    window.account_info->set_user("player@example.org", "Player One", two_accounts());
    window.account_list->set_accounts(two_accounts());
    window.character_list->set_characters(two_characters());
    window.show_signed_in();
    // One tab is chosen for each column. The cases below pair each list tab with a different panel
    // tab, so every panel tab also comes up at least once.
    window.list_tabs->tabs()->setCurrentWidget(list_tab);
    window.panel_tabs->tabs()->setCurrentWidget(panel_tab);
}

void login_page(const launcher_window& window, QWidget* panel_tab)
{
    // Only the panel column's tab is set here. Each login case starts its walk either in the login
    // form or in the panel tab it chose.
    window.show_login();
    window.panel_tabs->tabs()->setCurrentWidget(panel_tab);
}

void settings_page(const launcher_window& window, int tab)
{
    // A fake adapter source with one display and two modes replaces the machine's real displays.
    // It is installed before reload because reload is what reads the adapters; set afterwards, it
    // would not be used until the next reload.
    window.settings_main->set_adapter_source_factory(morvek::test::fake_adapter_source::factory(
        {morvek::test::make_fake_adapter("DISPLAY1", 0x11111111,
                                         {morvek::test::fake_mode(1280, 720), morvek::test::fake_mode(1920, 1080)})}));
    window.window->show_page(morvek::gui::main_window::settings_page);
    window.settings_main->reload();
    // The index picks the settings tab. The cases use 0 to 3 for graphics, sound, game controls,
    // and game and UI.
    window.settings_main->tabs()->setCurrentIndex(tab);
}

// A page of the window and the part of it whose first control the walk starts from.
struct page_case {
    // Also serves as the test's name suffix and as the text PrintTo writes.
    const char* name;
    std::function<void(const launcher_window&)> show;
    // Returns the widget whose first Tab stop the walk starts from. In the message and about cases
    // it is whatever page the stack shows after show runs.
    std::function<QWidget*(const launcher_window&)> area;
};

// Lets gtest print a case by its name in failure output instead of dumping the struct's bytes.
void PrintTo(const page_case& row, std::ostream* out)
{
    *out << row.name;
}

// The first control in the area that Tab can reach.
QWidget* first_stop_in(QWidget* area)
{
    QWidget* control = area;
    // Follows Qt's focus chain starting at the area itself. The chain is a ring, so the 1000-step
    // cap ends the loop when no widget qualifies. In that case, or if the chain yields a null, the
    // result is nullptr.
    for (int step = 0; step < 1000 && control != nullptr; ++step, control = control->nextInFocusChain()) {
        // Widgets outside the area are stepped over but still count against the cap.
        const bool inside = control == area || area->isAncestorOf(control);
        // A control that hands its focus to another is no stop of its own.
        if (inside && control->isVisible() && control->isEnabled() && control->focusProxy() == nullptr
            && (control->focusPolicy() & Qt::TabFocus) != 0) {
            return control;
        }
    }
    return nullptr;
}

class window_by_keyboard : public ::testing::TestWithParam<page_case> {
protected:
    // Each test gets a new window built on its own temporary context.
    void SetUp() override
    {
        // The configuration is loaded before the window is built, so the window starts from it.
        temp.config().load();
        window = morvek::test::build_launcher_window(temp.context());
        window.window->show();
        window.window->activateWindow();
        // Keyboard focus and key events only reach an active window. If the window is not active
        // within the bound, the fatal assertion ends SetUp and the test body does not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window.get(), morvek::test::must_happen_within_ms));
    }

    // Declared before window, so the window is destroyed first and never outlives the context it
    // was built on.
    morvek::test::temp_context temp;
    launcher_window window;
};

TEST_P(window_by_keyboard, every_control_shows_its_focus_plainly_both_ways)
{
    const auto& row = GetParam();
    QWidget* main = window.window.get();
    row.show(window);
    // Waits until ui::settled reports the window settled after the page switch, so the focus chain
    // that gets walked belongs to the finished page.
    ASSERT_TRUE(ui::wait_until([main] { return ui::settled(main); }));
    QWidget* first = first_stop_in(row.area(window));
    ASSERT_NE(first, nullptr) << "nothing takes the focus in " << row.name;
    // TabFocusReason makes the first control take focus as though Tab had reached it, which
    // matters for widgets that react differently depending on the reason.
    first->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), first);

    // came_back reports whether focus returned to where the walk started. names() lists the
    // controls it passed, for the failure message.
    const auto forward = ui::walk_focus(main, Qt::Key_Tab);
    ASSERT_TRUE(forward.came_back) << "Tab never came back: " << forward.names();
    // The backward walk starts from wherever the forward one ended, which is the first control
    // whenever came_back held.
    const auto backward = ui::walk_focus(main, Qt::Key_Backtab);
    ASSERT_TRUE(backward.came_back) << "Shift+Tab never came back: " << backward.names();

    // Focus is taken away, and confirmed gone, before either recorded walk is judged, so no
    // control still holds it during the checks.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    // An empty list means every control in the walk showed its focus plainly. The message puts the
    // starting control in front of the walk's names.
    EXPECT_EQ(ui::focus_not_shown_plainly(forward), QStringList{})
        << "shown faintly or not at all with Tab; the walk: " << ui::control_name(first).toStdString() << ", "
        << forward.names();
    EXPECT_EQ(ui::focus_not_shown_plainly(backward), QStringList{})
        << "shown faintly or not at all with Shift+Tab; the walk: " << ui::control_name(first).toStdString()
        << ", " << backward.names();
}

// Every page the window shows, each tab of each tab container at least once. The update progress
// page is missing: nothing on it takes the focus.
INSTANTIATE_TEST_SUITE_P(
    program_window, window_by_keyboard,
    ::testing::Values(
        page_case{"login_page_with_the_status",
                  [](const launcher_window& w) { login_page(w, w.status); },
                  [](const launcher_window& w) -> QWidget* { return w.login_form; }},
        page_case{"login_page_with_the_patch_info",
                  [](const launcher_window& w) { login_page(w, w.patch_info); },
                  [](const launcher_window& w) -> QWidget* { return w.patch_info; }},
        page_case{"login_page_with_the_settings_panel",
                  [](const launcher_window& w) { login_page(w, w.settings_mini); },
                  [](const launcher_window& w) -> QWidget* { return w.settings_mini; }},
        page_case{"signed_in_with_the_characters",
                  [](const launcher_window& w) { signed_in(w, w.character_list, w.status); },
                  [](const launcher_window& w) -> QWidget* { return w.character_list; }},
        page_case{"signed_in_with_the_game_accounts",
                  [](const launcher_window& w) { signed_in(w, w.account_list, w.patch_info); },
                  [](const launcher_window& w) -> QWidget* { return w.account_list; }},
        page_case{"signed_in_with_the_guest_access",
                  [](const launcher_window& w) { signed_in(w, w.guest_form, w.settings_mini); },
                  [](const launcher_window& w) -> QWidget* { return w.guest_form; }},
        page_case{"settings_graphics", [](const launcher_window& w) { settings_page(w, 0); },
                  [](const launcher_window& w) -> QWidget* { return w.settings_main; }},
        page_case{"settings_sound", [](const launcher_window& w) { settings_page(w, 1); },
                  [](const launcher_window& w) -> QWidget* { return w.settings_main; }},
        page_case{"settings_game_controls", [](const launcher_window& w) { settings_page(w, 2); },
                  [](const launcher_window& w) -> QWidget* { return w.settings_main; }},
        page_case{"settings_game_and_ui", [](const launcher_window& w) { settings_page(w, 3); },
                  [](const launcher_window& w) -> QWidget* { return w.settings_main; }},
        page_case{"message",
                  [](const launcher_window& w) {
                      // A message page with two buttons, neither given an action. The walk area is
                      // then the page the stack shows, which is the message itself.
                      w.window->show_message("Error", "Unable to connect to the server.",
                                             morvek::gui::message_button{"Retry", std::nullopt},
                                             morvek::gui::message_button{"Cancel", std::nullopt});
                  },
                  [](const launcher_window& w) -> QWidget* { return w.window->page_stack()->currentWidget(); }},
        page_case{"about_box", [](const launcher_window& w) { w.window->show_about(); },
                  [](const launcher_window& w) -> QWidget* { return w.window->page_stack()->currentWidget(); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
