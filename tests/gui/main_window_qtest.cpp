/*
 * Drives main_window through Qt Test slots: each slot builds a fresh window from a fixture, calls
 * the window's page and message methods, and reads the result back from the page stack, the
 * panels' geometry and the message widgets. window_fixture fills the four panel places with
 * labels, so that layout and page switching are checked on their own. account_column puts a real
 * login form and account panel into the account stack to check where signing in draws the panel.
 * Page changes fade, so checks after a change wait until the stack is no longer in transition.
 */
#include "gui/src/main_window.h"

#include "core/src/system/sysinfo.h"
#include "gui/src/panels/account_info_widget.h"
#include "gui/src/panels/login_form_widget.h"
#include "support/temp_context.h"
#include "support/ui_driver.h"
#include "support/wait_bounds.h"
#include "widgets/src/add_page.h"
#include "widgets/src/clickable_label.h"
#include "widgets/src/message_widget.h"
#include "widgets/src/stack_widget.h"

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

using namespace morvek;
using gui::main_window;
using gui::message_button;

namespace {

// Upper bound for every wait on a fade or on a window being exposed; a wait that runs out fails
// its check instead of hanging.
constexpr int wait_ms = morvek::test::must_happen_within_ms;

// Owns a temp context and a window built from four labels and two registered pages; the QPointer
// fields follow the labels after ownership has moved into the window, and read null if the window
// deletes them.
struct window_fixture
{
    window_fixture()
    {
        // Only the update progress and settings pages are registered; the home page comes from the
        // window itself, and any other id, such as 7 in show_page, is unregistered.
        std::unordered_map<gui::page_id, std::unique_ptr<QWidget>> pages;
        pages[main_window::update_progress_page] = std::make_unique<QLabel>("update progress");
        pages[main_window::settings_page] = std::make_unique<QLabel>("game settings");
        auto account = std::make_unique<QLabel>("account");
        auto list = std::make_unique<QLabel>("list");
        auto tools = std::make_unique<QLabel>("tools");
        auto tabs = std::make_unique<QLabel>("tabs");
        // The raw pointers are taken before std::move, since the unique_ptrs are empty afterwards.
        account_stack = account.get();
        list_stack = list.get();
        tools_panel = tools.get();
        panel_tabs = tabs.get();
        // context is declared before window, so members are destroyed in reverse order and the
        // window goes before the context it was given.
        window = std::make_unique<main_window>(context.context(), std::move(account), std::move(list),
                                               std::move(tools), std::move(tabs), std::move(pages));
    }

    widgets::stack_widget& stack() const
    {
        return *window->page_stack();
    }

    QWidget* current() const
    {
        return stack().currentWidget();
    }

    widgets::message_widget* current_message() const
    {
        // Null when no page is current or the current page holds no message widget; findChild
        // searches the whole subtree of the current page.
        return current() ? current()->findChild<widgets::message_widget*>() : nullptr;
    }

    bool settled() const
    {
        // A page change fades; tests poll this before reading the page that ends up current.
        return !stack().in_transition();
    }

    // The clickable labels of the home page: the icon first, then the notice.
    std::vector<widgets::clickable_label*> about_openers() const
    {
        // findChildren returns the labels in object-tree order, which the tests take as icon then
        // notice; indices 0 and 1 in about_opens_on_left_release_only rely on that.
        auto labels = window->page(main_window::home_page)->findChildren<widgets::clickable_label*>();
        return {labels.begin(), labels.end()};
    }

    test::temp_context context;
    std::unique_ptr<main_window> window;
    QPointer<QWidget> account_stack;
    QPointer<QWidget> list_stack;
    QPointer<QWidget> tools_panel;
    QPointer<QWidget> panel_tabs;
};

// The account column as the controller builds it: the login form, then the account panel, both
// built without a parent, in the account stack of a window whose other parts are stand-ins.
struct account_column
{
    // The stack gets its pages while it has no parent and only then moves into the window; the
    // home page is shown and the panel gets its servers and a user before any test shows the
    // window.
    account_column()
    {
        auto stack = std::make_unique<widgets::stack_widget>();
        widgets::add_page(stack.get(), std::make_unique<gui::login_form_widget>(context.context()));
        // add_page returns a pair whose second member is the added widget, kept to switch to it in
        // sign_in.
        account_panel = widgets::add_page(stack.get(), std::make_unique<gui::account_info_widget>(context.context())).second;
        account_stack = stack.get();
        std::unordered_map<gui::page_id, std::unique_ptr<QWidget>> pages;
        pages[main_window::update_progress_page] = std::make_unique<QLabel>("update progress");
        window = std::make_unique<main_window>(context.context(), std::move(stack), std::make_unique<QLabel>("list"),
                                               std::make_unique<QLabel>("tools"), std::make_unique<QLabel>("tabs"),
                                               std::move(pages));
        window->show_page(main_window::home_page);
        account_panel->set_servers();
        account_panel->set_user("player@example.org", "Player One", {});
    }

    void sign_in() const
    {
        // The switch may fade, which is why the test checks where the panel is drawn both during
        // and after it.
        account_stack->show_widget(account_panel);
    }

    // What a picture taken now shows of the panel: where it is drawn while it is visible at all.
    QString drawn_at() const
    {
        // A hidden panel reports a fixed text instead of its geometry, so comparing with the
        // column's rectangle fails rather than matching a geometry left from an earlier layout.
        if (!account_panel->isVisible()) return QStringLiteral("not visible");
        const QRect area = account_panel->geometry();
        return QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    }

    test::temp_context context;
    std::unique_ptr<main_window> window;
    QPointer<widgets::stack_widget> account_stack;
    QPointer<gui::account_info_widget> account_panel;
};

} // namespace

class main_window_test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Equal minimum and maximum sizes pin the window at 1152 by 648; the flags keep minimize and
    // close but drop maximize.
    void fixed_size_and_title()
    {
        window_fixture f;
        QCOMPARE(f.window->windowTitle(), QString("Quilmar Launcher"));
        QCOMPARE(f.window->minimumSize(), QSize(1152, 648));
        QCOMPARE(f.window->maximumSize(), QSize(1152, 648));
        const auto flags = f.window->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(f.window->centralWidget(), f.window->page_stack());
    }

    // The expected places follow a 15-pixel margin: the list stack ends at 648 - 15 = 633, and the
    // tabs start at x = 1152 - 15 - 500 = 637, y = 648 - 15 - 380 = 253.
    void home_page_holds_the_panels_in_two_columns()
    {
        window_fixture f;
        f.window->show();
        f.window->show_page(main_window::home_page);
        QCOMPARE(f.current(), f.window->page(main_window::home_page));
        QCOMPARE(f.account_stack->height(), 130);
        QCOMPARE(f.list_stack->height(), 450);
        QCOMPARE(f.tools_panel->height(), 200);
        QCOMPARE(f.panel_tabs->height(), 380);
        // The parents are the columns: 580 wide on the left, 500 on the right.
        QCOMPARE(f.account_stack->parentWidget()->width(), 580);
        QCOMPARE(f.panel_tabs->parentWidget()->width(), 500);
        // Left column: account at the top, lists at the bottom; right column likewise.
        const auto home = f.window->page(main_window::home_page);
        QCOMPARE(f.account_stack->mapTo(home, QPoint(0, 0)), QPoint(15, 15));
        QCOMPARE(f.list_stack->mapTo(home, QPoint(0, 0)).y() + 450, 648 - 15);
        QCOMPARE(f.panel_tabs->mapTo(home, QPoint(0, 0)), QPoint(1152 - 15 - 500, 648 - 15 - 380));

        const auto icons = f.about_openers();
        QCOMPARE(icons.size(), std::size_t(2));
        QCOMPARE(icons[0]->maximumSize(), QSize(64, 64));
        QVERIFY(icons[0]->hasScaledContents());
        QVERIFY(!icons[0]->pixmap().isNull());
        QVERIFY(!icons[1]->text().isEmpty());
        // The badge exists from the start but stays hidden until set_unsupported_setup(true); its
        // text is two lines.
        QVERIFY(!f.window->unsupported_setup_badge()->isVisible());
        QCOMPARE(f.window->unsupported_setup_badge()->text(), QString("UNSUPPORTED\nSETUP"));
    }

    // The column is 580 by 130; a page wider than that shows cut at the column's right edge.
    void account_panel_keeps_its_column_width_data()
    {
        // Both orders of signing in and first showing must end with the panel at 0,0 580x130.
        QTest::addColumn<bool>("signed_in_before_shown");
        QTest::newRow("signed in before the window is first shown (the pictures)") << true;
        QTest::newRow("signed in while the window is shown (the program)") << false;
    }

    void account_panel_keeps_its_column_width()
    {
        QFETCH(bool, signed_in_before_shown);
        account_column c;
        const QString column = QStringLiteral("0,0 580x130");
        if (signed_in_before_shown) c.sign_in();
        c.window->show();
        // The window is exposed before the second row signs in, so that row tests a sign-in into a
        // window already shown.
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get(), wait_ms));
        if (!signed_in_before_shown) {
            c.sign_in();
            // Fading in, already at its place.
            QCOMPARE(c.drawn_at(), column);
        }
        // As a picture is taken: the moment nothing fades any more, before any further event.
        QVERIFY(QTest::qWaitFor([&c] { return test::ui::settled(c.window.get()); }, wait_ms));
        // The check of the place follows the check that the fade really ended on the panel, so a
        // stack stuck on the login form cannot pass by accident.
        QCOMPARE(c.account_stack->currentWidget(), c.account_panel.data());
        QCOMPARE(c.drawn_at(), column);
        // The title label spans the whole 580-pixel width of the column.
        QCOMPARE(c.account_panel->title_label()->width(), 580);
    }

    void background_picture_exists()
    {
        window_fixture f;
        // Captures a resource path such as ":/name" from the first url(...) in the window's style
        // sheet; only letters may follow ":/", so a path holding digits, dots or slashes does not
        // match and the test fails.
        const QRegularExpression url(R"(url\((:/[A-Za-z]+)\))");
        const auto match = url.match(f.window->styleSheet());
        QVERIFY(match.hasMatch());
        QVERIFY(QFile::exists(match.captured(1)));
        // Qt style sheets write the namespaced class name with "--" in place of "::", so this
        // selector targets the window's own class.
        QVERIFY(f.window->styleSheet().startsWith("morvek--gui--main_window {"));
    }

    void show_page_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("shows");
        QTest::newRow("update progress") << main_window::update_progress_page << "update progress";
        QTest::newRow("game settings") << main_window::settings_page << "game settings";
        QTest::newRow("home") << main_window::home_page << "home";
        // 7 is registered nowhere: show_page then leaves the current page as it was.
        QTest::newRow("not registered") << 7 << "first";
    }

    void show_page()
    {
        QFETCH(int, id);
        QFETCH(QString, shows);
        window_fixture f;
        // Until something is shown, the first registered wrapper is current.
        QWidget* const first = f.current();
        // The first current page must differ from the home page, or the "first" row could not tell
        // a page left unchanged from one switched home.
        QVERIFY(first != f.window->page(main_window::home_page));
        f.window->show_page(id);
        // "first" and "home" select special checks; any other text is the label text expected on
        // the registered page for that id.
        if (shows == "first") {
            QCOMPARE(f.current(), first);
        } else if (shows == "home") {
            QCOMPARE(f.current(), f.window->page(main_window::home_page));
        } else {
            QCOMPARE(f.current(), f.window->page(id));
            const auto* label = f.current()->findChild<QLabel*>();
            QVERIFY(label != nullptr);
            QCOMPARE(label->text(), shows);
            // Registered pages are held in a wrapper whose layout sets 40-pixel margins on every
            // side.
            QCOMPARE(f.current()->layout()->contentsMargins(), QMargins(40, 40, 40, 40));
        }
    }

    void status_message_comes_and_goes()
    {
        window_fixture f;
        f.window->show();
        f.window->close_status_message(); // none shown: nothing happens
        QVERIFY(f.settled());
        // A message without buttons counts as a status message: it sets the stack's status page
        // and a second call shows its new title at once.
        f.window->show_message("Initializing...", "Please wait...");
        QVERIFY(f.stack().has_status_page());
        QVERIFY(f.current_message() != nullptr);
        QCOMPARE(f.current_message()->title_label()->text(), QString("Initializing..."));
        QVERIFY(f.current_message()->findChildren<QPushButton*>().isEmpty());

        f.window->show_message("Connecting...", "Please wait...");
        QCOMPARE(f.current_message()->title_label()->text(), QString("Connecting..."));

        f.window->close_status_message();
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), wait_ms);
        // The status message was shown over the start: the window comes home, not to a page.
        QCOMPARE(f.current(), f.window->page(main_window::home_page));
    }

    void single_second_button_answers_every_key_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("escape") << int(Qt::Key_Escape);
    }

    // A message's only button answers Return, Space and Escape alike; the callback receives the
    // message's id, read here from its "uuid" property, and closes the message, after which
    // nothing is left queued.
    void single_second_button_answers_every_key()
    {
        QFETCH(int, key);
        window_fixture f;
        f.window->show();
        std::vector<widgets::message_id> answers;
        main_window* window = f.window.get();
        f.window->show_message("Warning", "Text", std::nullopt,
                               message_button{"Close", [&answers, window](const widgets::message_id& id) {
                                                  answers.push_back(id);
                                                  window->close_message(id);
                                              }});
        auto* message = f.current_message();
        QVERIFY(message != nullptr);
        // The id compared below is the one the message carries, so the callback must be passed the
        // id of the message it belongs to.
        const auto id = message->property("uuid").value<QUuid>();
        QTest::keyClick(message, Qt::Key(key));
        QCOMPARE(answers, std::vector<widgets::message_id>{id});
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), wait_ms);
        QCOMPARE(f.stack().queued_message_count(), std::size_t(0));
    }

    void about_opens_on_left_release_only_data()
    {
        QTest::addColumn<int>("opener");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("press_only");
        QTest::addColumn<bool>("opens");
        QTest::newRow("icon, left") << 0 << int(Qt::LeftButton) << false << true;
        QTest::newRow("notice, left") << 1 << int(Qt::LeftButton) << false << true;
        QTest::newRow("icon, left press without release") << 0 << int(Qt::LeftButton) << true << false;
        QTest::newRow("icon, right") << 0 << int(Qt::RightButton) << false << false;
        QTest::newRow("notice, middle") << 1 << int(Qt::MiddleButton) << false << false;
    }

    void about_opens_on_left_release_only()
    {
        QFETCH(int, opener);
        QFETCH(int, button);
        QFETCH(bool, press_only);
        QFETCH(bool, opens);
        window_fixture f;
        f.window->show();
        f.window->show_page(main_window::home_page);
        auto* label = f.about_openers().at(opener);
        // A press alone opens nothing: only the release of the left button does, on either opener.
        QTest::mousePress(label, Qt::MouseButton(button));
        if (!press_only) QTest::mouseRelease(label, Qt::MouseButton(button));
        QCOMPARE(f.current_message() != nullptr, opens);
        if (!opens) return;

        auto* about = f.current_message();
        QCOMPARE(about->title_label()->text(), QString("About Quilmar Launcher..."));
        const auto* info = f.context.context()->sysinfo();
        const auto labels = about->findChildren<QLabel*>();
        // The text label is found by its opening words, not by its place among the children.
        const auto text = std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text().startsWith("Quilmar Online client v."); });
        QVERIFY(text != labels.end());
        // The text starts with the version line, the system name and version, then an empty line;
        // with five newlines in all, three more lines follow.
        const auto expected_start = QString::fromStdString("Quilmar Online client v." + info->version_text() + "\n"
                                                           + info->os_name() + " / " + info->os_version() + "\n\n");
        QVERIFY2((*text)->text().startsWith(expected_start), qPrintable((*text)->text()));
        QCOMPARE((*text)->text().count('\n'), 5);
        // The picture is the label whose pixmap is 128 by 128; labels without a pixmap have an
        // empty size and do not match.
        const auto picture = std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return l->pixmap().size() == QSize(128, 128); });
        QVERIFY(picture != labels.end());

        const auto buttons = about->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.front()->text(), QString("Ok"));
        // Escape closes the box as its one Ok button would; after the fade the home page is
        // current again.
        QTest::keyClick(about, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), wait_ms);
        QCOMPARE(f.current(), f.window->page(main_window::home_page));
    }

    // While the about box is shown a new message waits in the queue, and clicking Ok shows the
    // waiting message at once, without a wait for the fade.
    void messages_wait_behind_the_about_box()
    {
        window_fixture f;
        f.window->show();
        f.window->show_about();
        auto* about = f.current_message();
        f.window->show_message("Later", "Text", message_button{"Ok", std::nullopt});
        QCOMPARE(f.current_message(), about);
        about->findChildren<QPushButton*>().front()->click();
        QCOMPARE(f.current_message()->title_label()->text(), QString("Later"));
    }

    // set_unsupported_setup(true) shows the badge and starts one timer of 1000 ms; a second true
    // call keeps that same timer, and false hides the badge and leaves blink_timer() null.
    void badge_blinks_while_shown()
    {
        window_fixture f;
        f.window->show();
        f.window->show_page(main_window::home_page);
        auto* badge = f.window->unsupported_setup_badge();
        QVERIFY(f.window->blink_timer() == nullptr);

        f.window->set_unsupported_setup(true);
        QVERIFY(badge->isVisible());
        QTimer* timer = f.window->blink_timer();
        QVERIFY(timer != nullptr);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        QCOMPARE(badge->styleSheet(), QString()); // no colour of its own before the first tick
        f.window->set_unsupported_setup(true);
        QCOMPARE(f.window->blink_timer(), timer); // one timer, not two

        // The ticks themselves, faster: white, red, white.
        timer->setInterval(10);
        // Only the interval is shortened, so the ticks are the real ones: from no colour the first
        // tick gives white, then red, then white.
        QTRY_COMPARE_WITH_TIMEOUT(badge->styleSheet(), QString("color: white"), wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(badge->styleSheet(), QString("color: red"), wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(badge->styleSheet(), QString("color: white"), wait_ms);

        f.window->set_unsupported_setup(false);
        QVERIFY(!badge->isVisible());
        QVERIFY(f.window->blink_timer() == nullptr);
        // The tick and the colour at the moment of hiding stay on the badge; showing it again
        // resumes from them instead of starting from white.
        const bool tick = badge->property("tick").toBool();
        const QString colour = badge->styleSheet();

        // Blinking restarts from the badge's own tick.
        f.window->set_unsupported_setup(true);
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->styleSheet(), colour);
        f.window->blink_timer()->setInterval(10);
        // After one more tick the property has flipped and the colour follows it: an old tick of
        // true leads to red, false to white.
        QTRY_VERIFY_WITH_TIMEOUT(badge->property("tick").toBool() != tick, wait_ms);
        QCOMPARE(badge->styleSheet(), QString(tick ? "color: red" : "color: white"));
    }
};

// QTEST_MAIN supplies main and the QApplication; the .moc include that follows is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(main_window_test)
#include "main_window_qtest.moc"
