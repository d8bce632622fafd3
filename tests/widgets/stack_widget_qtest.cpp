/*
 * Checks how stack_widget sequences its pages. Messages queue and show one at a time, and a
 * blocking status page goes in front of them. Ordinary pages asked for while a message shows wait
 * until the messages are done. Moves from and to other pages fade through a
 * QGraphicsOpacityEffect, while one message replacing another switches at once. scene builds a
 * shown window with a home page, and add queues a message_widget and records its page, panel and
 * id. Tests poll with QTRY until in_transition turns false, and use QPointer to tell deleted or
 * removed pages from hidden ones.
 */
#include "widgets/src/add_page.h"
#include "widgets/src/box_widget.h"
#include "widgets/src/message_widget.h"
#include "widgets/src/stack_widget.h"

#include "support/wait_bounds.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <vector>

using namespace morvek::widgets;

namespace {

constexpr int wait_ms = morvek::test::must_happen_within_ms;

// Counts how often a page was shown, to tell "never shown" from "not shown right now".
class show_counter : public QObject
{
public:
    // Installs itself as an event filter on the page, so it must be created before the page could
    // be shown for the count to be exact.
    explicit show_counter(QWidget* page)
    {
        page->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false lets the show event go on to the page unchanged.
        if (event->type() == QEvent::Show) ++shown;
        return false;
    }
    int shown = 0;
};

struct message
{
    // QPointer turns null once the page is deleted, which gone() relies on.
    QPointer<QWidget> page;
    QPointer<message_widget> panel;
    QUuid id;

    // Requires the panel still to exist and to have at least one button.
    void press_first() const
    {
        panel->findChildren<QPushButton*>().front()->click();
    }
};

// A page without an opacity effect is fully opaque, so 1.0 also covers a fade that has finished
// and removed its effect.
double opacity(const QWidget* page)
{
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// A window whose central page stack starts on a home page, as the launcher's screens do.
class scene
{
public:
    // With fading_home the home page is a box_widget, which fades out when it is left; a plain
    // QWidget home is replaced at once.
    explicit scene(bool fading_home = false)
    {
        auto* layout = new QVBoxLayout(&window);
        stack = new stack_widget();
        layout->addWidget(stack);
        if (fading_home) home = add_page(stack, std::make_unique<box_widget>()).second;
        else home = add_page(stack, std::make_unique<QWidget>()).second;
        window.resize(640, 360);
        window.show();
    }

    // A blocking message is a status page and gets no button; otherwise it gets the button
    // labelled first.
    message add(bool blocking, std::optional<message_callback> on_confirm = {},
                std::optional<std::string> first = std::string("Ok"))
    {
        auto panel = std::make_unique<message_widget>("Title", "Text", blocking ? std::nullopt : first,
                                                      std::nullopt);
        message added;
        added.panel = panel.get();
        // add_message returns the index of the page it added, and that page carries the message's
        // id in its "uuid" property.
        const int index = stack->add_message(std::move(panel), blocking, std::move(on_confirm));
        added.page = stack->widget(index);
        added.id = added.page->property("uuid").value<QUuid>();
        return added;
    }

    bool settled() const
    {
        return !stack->in_transition();
    }

    QWidget window;
    stack_widget* stack = nullptr;
    QPointer<QWidget> home;
};

// A page counts as gone once it is deleted or no longer in the stack, whichever comes first.
bool gone(const scene& s, const QPointer<QWidget>& page)
{
    return page.isNull() || s.stack->indexOf(page) < 0;
}

} // namespace

class stack_widget_test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void two_messages_follow_one_another()
    {
        scene s;
        const auto first = s.add(false);
        QCOMPARE(s.stack->currentWidget(), first.page.data());
        QVERIFY(!first.id.isNull());
        QCOMPARE(first.panel->property("uuid").value<QUuid>(), first.id);
        // The first message fades in from the home page, so it starts below full opacity.
        QVERIFY(opacity(first.page) < 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(opacity(first.page), 1.0, wait_ms);

        const auto second = s.add(false);
        show_counter second_shown(second.page);
        QCOMPARE(s.stack->currentWidget(), first.page.data());
        // The count includes the message being shown, so two here means the shown one plus one
        // waiting.
        QCOMPARE(s.stack->queued_message_count(), std::size_t(2));

        first.press_first();
        // Message to message: at once, without a fade.
        QCOMPARE(s.stack->currentWidget(), second.page.data());
        QVERIFY(s.settled());
        QCOMPARE(opacity(second.page), 1.0);
        QCOMPARE(second_shown.shown, 1);
        QVERIFY(!gone(s, first.page)); // leaves with the next transition

        second.press_first();
        // Going from the last message back to the home page is not message to message, so it
        // fades.
        QVERIFY(!s.settled());
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), wait_ms);
        QCOMPARE(s.stack->currentWidget(), s.home.data());
        QTRY_VERIFY_WITH_TIMEOUT(gone(s, first.page) && gone(s, second.page), wait_ms);
        QCOMPARE(s.stack->queued_message_count(), std::size_t(0));
    }

    void a_message_closed_before_its_turn_is_never_shown()
    {
        scene s;
        const auto first = s.add(false);
        const auto second = s.add(false);
        show_counter second_shown(second.page);
        s.stack->remove_message(second.id);
        // Removing a queued message drops it from the count at once, while the shown one stays
        // current.
        QCOMPARE(s.stack->queued_message_count(), std::size_t(1));
        QCOMPARE(s.stack->currentWidget(), first.page.data());

        s.stack->remove_message(second.id); // twice: ignored
        s.stack->remove_message(QUuid::createUuid());
        first.press_first();
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), wait_ms);
        QCOMPARE(s.stack->currentWidget(), s.home.data());
        QTRY_VERIFY_WITH_TIMEOUT(gone(s, second.page), wait_ms);
        QCOMPARE(second_shown.shown, 0);
    }

    void status_page_goes_before_queued_messages()
    {
        scene s;
        const auto queued = s.add(false);
        // The status page goes in front of the queued message at once and has no id of its own.
        const auto status = s.add(true);
        QVERIFY(status.id.isNull());
        QVERIFY(s.stack->has_status_page());
        QCOMPARE(s.stack->currentWidget(), status.page.data());

        const auto later = s.add(false);
        QCOMPARE(s.stack->currentWidget(), status.page.data());

        s.stack->clear_status_page();
        QVERIFY(!s.stack->has_status_page());
        // Back to the queued message, not to the home page.
        QCOMPARE(s.stack->currentWidget(), queued.page.data());
        later.page->setObjectName("later"); // still alive
        queued.press_first();
        // Message to message again, so the later one is current at once.
        QCOMPARE(s.stack->currentWidget(), later.page.data());
        // The status page is deleted only after a later transition, not when it is cleared.
        QTRY_VERIFY_WITH_TIMEOUT(gone(s, status.page), wait_ms);
    }

    void second_status_page_replaces_the_first()
    {
        scene s;
        const auto first = s.add(true);
        // Waiting for the first fade to end makes the second status page replace a settled page.
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), wait_ms);
        const auto second = s.add(true);
        QCOMPARE(s.stack->currentWidget(), second.page.data());
        QTRY_VERIFY_WITH_TIMEOUT(gone(s, first.page), wait_ms);

        s.stack->clear_status_page();
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), wait_ms);
        QCOMPARE(s.stack->currentWidget(), s.home.data());
        QTRY_VERIFY_WITH_TIMEOUT(gone(s, second.page), wait_ms);

        // Without a status page, clearing changes nothing.
        s.stack->clear_status_page();
        QVERIFY(s.settled());
        QCOMPARE(s.stack->currentWidget(), s.home.data());
    }

    void an_ordinary_page_waits_for_the_messages()
    {
        scene s;
        // add_page returns a pair whose second member is a QPointer to the added page.
        const auto other = add_page(s.stack, std::make_unique<QWidget>()).second;
        // Plain pages switch at once.
        s.stack->show_widget(other);
        QCOMPARE(s.stack->currentWidget(), other.data());
        s.stack->show_widget(s.home);
        QCOMPARE(s.stack->currentWidget(), s.home.data());

        const auto shown = s.add(false);
        s.stack->show_widget(other);
        // While a message shows, the requested page is only remembered, not shown.
        QCOMPARE(s.stack->currentWidget(), shown.page.data());
        QVERIFY(!other->isVisible());

        shown.press_first();
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), wait_ms);
        // Once the message closes, the remembered page is shown instead of home.
        QCOMPARE(s.stack->currentWidget(), other.data());
    }

    void a_callback_decides_when_its_message_closes()
    {
        scene s;
        std::vector<QUuid> answered;
        QPointer<stack_widget> stack = s.stack;
        // With a callback, pressing the button calls it with the message's id and leaves closing
        // to the callback's owner.
        const auto shown = s.add(false, [&answered](const message_id& id) { answered.push_back(id); });
        shown.press_first();
        shown.press_first();
        QCOMPARE(answered, (std::vector<QUuid>{shown.id, shown.id}));
        QCOMPARE(s.stack->currentWidget(), shown.page.data());
        QCOMPARE(s.stack->queued_message_count(), std::size_t(1));

        // remove_message is what closes a message that has a callback.
        s.stack->remove_message(shown.id);
        QVERIFY(!s.settled());
        // The closed page still shows while it fades out; it no longer answers.
        shown.press_first();
        QTest::keyClick(shown.panel, Qt::Key_Return);
        // Still only the two calls from before the close: neither the click nor Return reached the
        // callback.
        QCOMPARE(answered.size(), std::size_t(2));
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), wait_ms);
        QCOMPARE(s.stack->currentWidget(), s.home.data());
    }

    void a_message_waits_while_the_current_page_fades_out()
    {
        scene s(true);
        const auto first = s.add(false);
        QVERIFY(!s.settled());
        // The home box_widget is fading out, so it stays current while the first message is
        // already visible beneath it.
        QCOMPARE(s.stack->currentWidget(), s.home.data()); // still fading out
        QVERIFY(first.page->isVisible());

        const auto second = s.add(false);
        show_counter second_shown(second.page);
        // A second message added during the fade stays hidden, and the later checks show it is
        // never shown until the first is answered.
        QVERIFY(!second.page->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), wait_ms);
        QCOMPARE(s.stack->currentWidget(), first.page.data());
        QVERIFY(!second.page->isVisible());
        QVERIFY(!s.home->isVisible());
        QCOMPARE(second_shown.shown, 0);

        first.press_first();
        QCOMPARE(s.stack->currentWidget(), second.page.data());
    }

    void a_status_page_holds_back_messages_while_it_fades_in()
    {
        scene s(true);
        const auto status = s.add(true);
        const auto queued = s.add(false);
        // The status page's fade-in holds the queued message back; when it ends, the status page
        // stays in front.
        QVERIFY(!queued.page->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), wait_ms);
        QCOMPARE(s.stack->currentWidget(), status.page.data());
        QVERIFY(!queued.page->isVisible());
    }

    void closing_a_message_while_it_fades_in_data()
    {
        QTest::addColumn<bool>("blocking");
        QTest::newRow("queued message") << false;
        QTest::newRow("status page") << true;
    }

    void closing_a_message_while_it_fades_in()
    {
        QFETCH(bool, blocking);
        scene s(true);
        const auto closing = s.add(blocking);
        QVERIFY(!s.settled());
        // A status page closes through clear_status_page, a queued message through remove_message
        // with its id.
        if (blocking) s.stack->clear_status_page();
        else s.stack->remove_message(closing.id);

        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), wait_ms);
        QCOMPARE(s.stack->currentWidget(), s.home.data());
        QVERIFY(!closing.page->isVisible());
        // Closing during the fade-in brings the home page back to full opacity, not left halfway.
        QCOMPARE(opacity(s.home), 1.0);
        QVERIFY(s.home->isVisible());

        // The stack still works afterwards, and the closed page leaves with that transition.
        const auto next = s.add(false);
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), wait_ms);
        QCOMPARE(s.stack->currentWidget(), next.page.data());
        QTRY_VERIFY_WITH_TIMEOUT(gone(s, closing.page), wait_ms);
    }

    void a_superseded_page_does_not_stay_visible()
    {
        scene s(true);
        const auto second = add_page(s.stack, std::make_unique<box_widget>()).second;
        const auto third = add_page(s.stack, std::make_unique<box_widget>()).second;
        s.stack->show_widget(second);
        QVERIFY(second->isVisible());
        s.stack->show_widget(third);
        // Showing a third page while the second fades in hides the second at once rather than
        // leaving it visible under the third.
        QVERIFY(!second->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), wait_ms);
        QCOMPARE(s.stack->currentWidget(), third.data());
        QVERIFY(!second->isVisible());
        QVERIFY(!s.home->isVisible());
    }

    void a_message_takes_the_keyboard_when_it_appears_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::newRow("focus beside the stack") << true;
        QTest::newRow("focus on a page that is fading out") << false;
    }

    void a_message_takes_the_keyboard_when_it_appears()
    {
        QFETCH(bool, beside);
        // The home page fades only in the row where the field sits on it, so the field stays
        // visible while the home page fades out.
        scene s(!beside);
        // A field that keeps its focus unless something takes it: either outside the stack, or
        // on the home page that stays visible while it fades out.
        auto* field = new QPushButton("field");
        if (beside) s.window.layout()->addWidget(field);
        else qobject_cast<base_widget*>(s.home.data())->inner_layout()->addWidget(field);
        field->show();
        QApplication::setActiveWindow(&s.window);
        QVERIFY(QTest::qWaitForWindowActive(&s.window, morvek::test::must_happen_within_ms));
        field->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), field, wait_ms);

        const auto first = s.add(false);
        const auto second = s.add(false);
        // Focus goes to the message being shown, not to the queued second one.
        QCOMPARE(QApplication::focusWidget(), first.panel.data());

        // Keys go where a user's keys go: to the window, which hands them to its focus widget.
        // Escape answers at once, even while the message is still fading in.
        QTest::keyClick(s.window.windowHandle(), Qt::Key_Escape);
        // Escape answered the first message even though it was still fading in.
        QCOMPARE(s.stack->queued_message_count(), std::size_t(1));
        QTRY_COMPARE_WITH_TIMEOUT(s.stack->currentWidget(), second.page.data(), wait_ms);
        // When the second message takes over, the keyboard focus moves to its panel as well.
        QCOMPARE(QApplication::focusWidget(), second.panel.data());
        QTest::keyClick(s.window.windowHandle(), Qt::Key_Return);
        QCOMPARE(s.stack->queued_message_count(), std::size_t(0));
        QTRY_VERIFY_WITH_TIMEOUT(s.settled(), wait_ms);
        QCOMPARE(s.stack->currentWidget(), s.home.data());
    }
};

QTEST_MAIN(stack_widget_test)
#include "stack_widget_qtest.moc"
