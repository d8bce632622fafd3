/*
 * Drives real key presses through a shown window to check that a link_label placed between two
 * line edits takes exactly one tab stop. When focused it marks its whole text, Return opens its
 * URL, and focus moving on takes the mark with it. Each data row runs the same path in one
 * direction, Tab forward or Shift+Tab backward, so the two fields swap roles as start and
 * destination.
 */
#include "widgets/src/link_label.h"

#include "support/ui_driver.h"
#include "support/wait_bounds.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace morvek::widgets;
namespace ui = morvek::test::ui;

// A link between two fields, as the forms hold them.
struct link_between_fields
{
    // The layout is created on window, and adding the widgets to it reparents them to window, so
    // window owns and deletes all three; the raw pointers are valid for as long as the struct
    // lives.
    link_between_fields()
    {
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit();
        link = new link_label("FAQ", "https://example.test/launcher/link/faq");
        after = new QLineEdit();
        layout->addWidget(before);
        layout->addWidget(link);
        layout->addWidget(after);
    }

    QWidget window;
    QLineEdit* before = nullptr;
    link_label* link = nullptr;
    QLineEdit* after = nullptr;
};

class link_label_test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void the_keyboard_stops_once_marks_the_link_and_return_opens_it_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::newRow("Tab from the field before") << true;
        QTest::newRow("Shift+Tab from the field after") << false;
    }

    void the_keyboard_stops_once_marks_the_link_and_return_opens_it()
    {
        QFETCH(bool, forward);
        const Qt::Key key = forward ? Qt::Key_Tab : Qt::Key_Backtab;
        link_between_fields form;
        form.window.show();
        form.window.activateWindow();
        // Focus and key events reach the widgets only once the window is active, so the test waits
        // for that before setting focus.
        QVERIFY(QTest::qWaitForWindowActive(&form.window, morvek::test::must_happen_within_ms));
        QLineEdit* from = forward ? form.before : form.after;
        QLineEdit* onward = forward ? form.after : form.before;
        from->setFocus();

        ui::press_key(&form.window, key);
        QCOMPARE(QApplication::focusWidget(), form.link);
        QCOMPARE(form.link->selectedText(), QString("FAQ"));

        // The capture is made just before Return, so its list can be compared against exactly the
        // one URL that key should open.
        ui::url_capture opened;
        ui::press_key(&form.window, Qt::Key_Return);
        QCOMPARE(opened.urls(), std::vector<QUrl>{QUrl("https://example.test/launcher/link/faq")});

        // Pressing the same key again must move past the link to the other field, which shows the
        // link is a single stop and does not hold the focus.
        ui::press_key(&form.window, key);
        QCOMPARE(QApplication::focusWidget(), onward);
        QVERIFY2(!form.link->hasSelectedText(), "the mark goes with the focus");
    }
};

QTEST_MAIN(link_label_test)
#include "link_label_qtest.moc"
