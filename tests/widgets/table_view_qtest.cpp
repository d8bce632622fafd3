/*
 * Drives table_view with real key clicks and QSignalSpy. Return or Enter, bare or with only the
 * keypad modifier, emits return_pressed with the current index; other modifiers, other keys or no
 * current index emit nothing. A second test shows the keys still reach the base item view
 * afterwards. The last test compares grabs of the viewport with and without placeholder text to
 * tell when the placeholder is drawn.
 */
#include "widgets/src/table_view.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace morvek::widgets;

class table_view_test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void return_reports_the_current_row_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("reported");
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << true;
        // Enter from the keypad carries the keypad modifier, which must not block the report the
        // way Shift or Control do.
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << true;
        QTest::newRow("enter") << int(Qt::Key_Enter) << int(Qt::NoModifier) << true << true;
        QTest::newRow("shift return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << false;
        QTest::newRow("control keypad enter")
            << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << true << false;
        // With no current index there is nothing to report, even for a plain Return.
        QTest::newRow("return without a current row") << int(Qt::Key_Return) << int(Qt::NoModifier) << false << false;
        QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true << false;
    }

    void return_reports_the_current_row()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, current);
        QFETCH(bool, reported);
        QStandardItemModel model(3, 2);
        table_view view;
        view.setModel(&model);
        // Row 1 rather than row 0, so a report of the first row would show up as a mismatch.
        if (current) view.setCurrentIndex(model.index(1, 0));
        QSignalSpy spy(&view, &table_view::return_pressed);
        QTest::keyClick(&view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(spy.count(), reported ? 1 : 0);
        // The signal's first argument is the current index, held in a QVariant that
        // value<QModelIndex>() unwraps.
        if (reported) QCOMPARE(spy.at(0).at(0).value<QModelIndex>(), model.index(1, 0));
    }

    void keys_reach_the_item_view_afterwards()
    {
        QStandardItemModel model(3, 2);
        table_view view;
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        view.setCurrentIndex(model.index(0, 0));
        QTest::keyClick(&view, Qt::Key_Down);
        // Down moving the current row from 0 to 1 shows that the base class still handles
        // navigation keys.
        QCOMPARE(view.currentIndex().row(), 1);
        // The view's own handling still sees Return, so a Return that we report is not eaten.
        QSignalSpy activated(&view, &QAbstractItemView::activated);
        QSignalSpy reported(&view, &table_view::return_pressed);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(reported.count(), 1);
        // Both counts are one: reporting Return does not stop the base class from activating the
        // current index.
        QCOMPARE(activated.count(), 1);
    }

    void placeholder_stands_in_for_an_empty_table_data()
    {
        QTest::addColumn<bool>("with_model");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("placeholder_shown");
        QTest::newRow("no model") << false << 0 << true;
        QTest::newRow("empty model") << true << 0 << true;
        QTest::newRow("rows arrived") << true << 2 << false;
    }

    void placeholder_stands_in_for_an_empty_table()
    {
        QFETCH(bool, with_model);
        QFETCH(int, rows);
        QFETCH(bool, placeholder_shown);
        QStandardItemModel model(rows, 2);
        for (int row = 0; row < rows; ++row) model.setItem(row, 0, new QStandardItem("row"));

        // Each call builds a fresh view, so the two grabs differ only in the placeholder text; the
        // view dies at the end of the call while the returned image is kept.
        auto draw = [&](const QString& placeholder) {
            table_view view;
            if (with_model) view.setModel(&model);
            // A null string means the placeholder is never set, giving the plain picture to
            // compare against.
            if (!placeholder.isNull()) view.set_placeholder_text(placeholder);
            view.resize(300, 200);
            view.show();
            return view.viewport()->grab().toImage();
        };
        const auto plain = draw(QString());
        const auto with_placeholder = draw("No characters yet");
        // The images differ exactly when the placeholder is painted: with no model or zero rows,
        // but not once two rows are present.
        QCOMPARE(with_placeholder != plain, placeholder_shown);
    }
};

QTEST_MAIN(table_view_test)
#include "table_view_qtest.moc"
