/*
 * Qt Test cases for base_widget and the widgets built on it: box_widget, widget,
 * single_tab_widget, tab_widget and stack_widget. They check where alignment puts the inner
 * widget, the margins of the inner and outer layouts, where titles go, how the tab container is
 * set up, and what add_tab and add_page return and do. Each slot builds its widget on the stack. A
 * slot ending in _data gives table rows that its test slot reads with QFETCH.
 */
#include "widgets/src/add_page.h"
#include "widgets/src/add_tab.h"
#include "widgets/src/base_widget.h"
#include "widgets/src/box_widget.h"
#include "widgets/src/message_widget.h"
#include "widgets/src/single_tab_widget.h"
#include "widgets/src/stack_widget.h"
#include "widgets/src/tab_widget.h"
#include "widgets/src/widget.h"

#include "support/wait_bounds.h"

#include <QLabel>
#include <QSpacerItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace morvek::widgets;

namespace {

// A page that counts how often it was asked to lay itself out anew.
class counting_page : public widget
{
public:
    using widget::widget;
    void refresh() override
    {
        // The count goes up before the base refresh, which still runs.
        ++refreshed;
        widget::refresh();
    }
    int refreshed = 0;
};

} // namespace

class base_widget_test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alignment_places_the_inner_widget_data()
    {
        // Each row gives an alignment and the expected top of the inner widget in a page 300 high.
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("inner_top");
        QTest::newRow("none fills the height") << 0 << 0;
        QTest::newRow("top") << int(Qt::AlignTop) << 0;
        // An aligned inner widget is 100 high, which leaves 300 - 100 = 200 above it at the bottom
        // and 100 when centred.
        QTest::newRow("bottom") << int(Qt::AlignBottom) << 300 - 100;
        QTest::newRow("centre") << int(Qt::AlignVCenter) << (300 - 100) / 2;
        // AlignRight has no vertical bits, so the inner widget fills the height as it does with no
        // alignment.
        QTest::newRow("horizontal bits only") << int(Qt::AlignRight) << 0;
    }

    void alignment_places_the_inner_widget()
    {
        QFETCH(int, alignment);
        QFETCH(int, inner_top);
        auto content = std::make_unique<QWidget>();
        // 78 plus the inner layout's top and bottom margins of 11 each makes the 100 an aligned
        // inner widget is expected to have.
        content->setFixedHeight(100 - 22);
        base_widget page(std::move(content), Qt::Alignment(alignment));
        page.resize(200, 300);
        page.show();
        QVERIFY(page.property("fade").toBool());
        const auto* inner = page.inner_widget();
        // Without a vertical alignment the inner widget takes the page's whole 300.
        const bool fills = alignment == 0 || alignment == int(Qt::AlignRight);
        QCOMPARE(inner->geometry().top(), inner_top);
        QCOMPARE(inner->height(), fills ? 300 : 100);
    }

    void content_becomes_a_child_of_the_inner_widget()
    {
        auto content = std::make_unique<QLabel>("content");
        auto* raw = content.get();
        base_widget page(std::move(content));
        QCOMPARE(raw->parentWidget(), page.inner_widget());
        // Content sits 11 in from each side of the inner widget, and the outer layout adds
        // nothing.
        QCOMPARE(page.inner_layout()->contentsMargins(), QMargins(11, 11, 11, 11));
        QCOMPARE(page.outer_layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    }

    void box_without_content_keeps_its_padding()
    {
        box_widget box;
        // With no content, a box still keeps 11 at the left, right and bottom, but none at the
        // top.
        QCOMPARE(box.inner_layout()->contentsMargins(), QMargins(11, 0, 11, 11));
        QVERIFY(box.property("fade").toBool());
        QVERIFY(!box.styleSheet().isEmpty());
    }

    void widget_title_is_the_inner_window_title()
    {
        widget page("Status");
        QCOMPARE(page.title(), QString("Status"));
        QCOMPARE(page.inner_widget()->windowTitle(), QString("Status"));
    }

    void single_tab_title_sits_above_the_content()
    {
        single_tab_widget panel("Tools", std::make_unique<QLabel>("body"));
        auto* title = panel.title_label();
        QVERIFY(title != nullptr);
        QCOMPARE(title->text(), QString("Tools"));
        // Index 0 in the outer layout puts the title above the inner widget.
        QCOMPARE(panel.outer_layout()->indexOf(title), 0);
        QCOMPARE(panel.inner_widget()->windowTitle(), QString("Tools"));
        QVERIFY(title->alignment() & Qt::AlignHCenter);
    }

    void tab_container_spreads_its_tabs()
    {
        tab_widget container;
        auto* tabs = container.tabs();
        QVERIFY(tabs != nullptr);
        QCOMPARE(tabs->parentWidget(), container.inner_widget());
        // Tabs share the bar's width, drawn in document mode with no scroll buttons, and the
        // container adds no margin around them.
        QVERIFY(tabs->tabBar()->expanding());
        QVERIFY(tabs->tabBar()->documentMode());
        QVERIFY(!tabs->tabBar()->usesScrollButtons());
        QCOMPARE(container.inner_layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    }

    void add_tab_uses_the_page_title_and_refresh_reaches_our_pages()
    {
        tab_widget container;
        auto [first_index, first] = add_tab(&container, std::make_unique<counting_page>("Accounts"));
        auto [second_index, second] = add_tab(&container, std::make_unique<counting_page>("Characters"));
        // A plain QWidget added straight to the tabs is not a counting_page, and each counting
        // page must still be refreshed once.
        container.tabs()->addTab(new QWidget(), "plain");
        QCOMPARE(first_index, 0);
        QCOMPARE(second_index, 1);
        QCOMPARE(container.tabs()->tabText(1), QString("Characters"));
        QCOMPARE(container.tabs()->widget(0), first.data());

        container.refresh();
        QCOMPARE(first->refreshed, 1);
        QCOMPARE(second->refreshed, 1);
    }

    void add_page_joins_the_history()
    {
        stack_widget stack;
        auto [first_index, first] = add_page(&stack, std::make_unique<QWidget>());
        auto [second_index, second] = add_page(&stack, std::make_unique<QWidget>());
        QCOMPARE(first_index, 0);
        QCOMPARE(second_index, 1);
        QCOMPARE(second->parentWidget(), &stack);
        // Adding a second page does not switch to it. The first page added stays current.
        QCOMPARE(stack.currentWidget(), first.data());
        // The last page added is the last of the history: a closed message returns to it.
        stack.add_message(std::make_unique<message_widget>("Title", "Text"), true);
        stack.clear_status_page();
        // QTRY_COMPARE_WITH_TIMEOUT runs the event loop until the comparison holds or the bound
        // passes, since the stack need not return to the page at once.
        QTRY_COMPARE_WITH_TIMEOUT(stack.currentWidget(), second.data(), morvek::test::must_happen_within_ms);
    }
};

// QTEST_MAIN makes the application and runs the slots, and the moc output included below is needed
// for a Q_OBJECT class defined in a .cpp.
QTEST_MAIN(base_widget_test)
#include "base_widget_qtest.moc"
