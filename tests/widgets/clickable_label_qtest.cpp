/*
 * Checks clickable_label's signals. The left, right and middle buttons each give their own press
 * and release signal, the back and forward buttons give none, and an enter or leave event gives
 * mouse_entered or mouse_left. The button test runs once per data row and finds the spy that
 * should fire by its index.
 */
#include "widgets/src/clickable_label.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvek::widgets;

class clickable_label_test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttons_report_their_own_signal_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("pressed");  // index in the signal list below, -1 for none
        QTest::newRow("left") << int(Qt::LeftButton) << 0;
        QTest::newRow("right") << int(Qt::RightButton) << 1;
        QTest::newRow("middle") << int(Qt::MiddleButton) << 2;
        // An index of -1 matches no spy, so every count must stay 0 for back and forward.
        QTest::newRow("back") << int(Qt::BackButton) << -1;
        QTest::newRow("forward") << int(Qt::ForwardButton) << -1;
    }

    void buttons_report_their_own_signal()
    {
        QFETCH(int, button);
        QFETCH(int, pressed);
        clickable_label label("text");
        label.resize(60, 20);
        label.show();
        QSignalSpy left_press(&label, &clickable_label::left_button_pressed);
        QSignalSpy right_press(&label, &clickable_label::right_button_pressed);
        QSignalSpy middle_press(&label, &clickable_label::middle_button_pressed);
        QSignalSpy left_release(&label, &clickable_label::left_button_released);
        QSignalSpy right_release(&label, &clickable_label::right_button_released);
        QSignalSpy middle_release(&label, &clickable_label::middle_button_released);
        // Both arrays follow the left, right, middle order of the data rows' indexes.
        const QSignalSpy* presses[] = {&left_press, &right_press, &middle_press};
        const QSignalSpy* releases[] = {&left_release, &right_release, &middle_release};

        QTest::mousePress(&label, Qt::MouseButton(button));
        // After the press, only the matching press spy has fired, once, and no release has fired
        // yet.
        for (int index = 0; index < 3; ++index) {
            QCOMPARE(presses[index]->count(), index == pressed ? 1 : 0);
            QCOMPARE(releases[index]->count(), 0);
        }
        QTest::mouseRelease(&label, Qt::MouseButton(button));
        // The release must fire only the matching release signal and leave the press counts as
        // they were.
        for (int index = 0; index < 3; ++index) {
            QCOMPARE(presses[index]->count(), index == pressed ? 1 : 0);
            QCOMPARE(releases[index]->count(), index == pressed ? 1 : 0);
        }
    }

    void hovering_reports_entering_and_leaving()
    {
        clickable_label label("text");
        QSignalSpy entered(&label, &clickable_label::mouse_entered);
        QSignalSpy left(&label, &clickable_label::mouse_left);
        // sendEvent delivers at once, without the event loop, so the counts can be checked on the
        // next line.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&label, &enter);
        QCOMPARE(entered.count(), 1);
        QCOMPARE(left.count(), 0);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&label, &leave);
        QCOMPARE(left.count(), 1);
    }
};

QTEST_MAIN(clickable_label_test)
#include "clickable_label_qtest.moc"
