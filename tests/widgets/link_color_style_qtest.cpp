/*
 * Checks that link_color_style turns status codes 1 to 4 into CSS colour rules and gives an empty
 * string for 0, 5 and -1. It also checks that link_label wraps its text in a coloured anchor and
 * lets a browser open it by mouse or keyboard.
 */
#include "widgets/src/link_color_style.h"
#include "widgets/src/link_label.h"

#include <QTest>

using namespace morvek::widgets;

class link_color_style_test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colour_by_code_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("style");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("good") << 1 << "color: chartreuse";
        QTest::newRow("pending") << 2 << "color: gold";
        QTest::newRow("bad") << 3 << "color: #FF4A4A";
        QTest::newRow("link") << 4 << "color: #BDBBFC";
        // 5 is one past the last coloured code, so this row pins the upper edge of the table.
        QTest::newRow("above the table") << 5 << "";
        QTest::newRow("negative") << -1 << "";
    }

    void colour_by_code()
    {
        QFETCH(int, code);
        QFETCH(QString, style);
        QCOMPARE(link_color_style(code), style);
    }

    void link_label_opens_its_url_in_the_browser()
    {
        link_label label("FAQ", "https://example.test/launcher/link/faq");
        // The anchor carries the same rule as the code 4 row above, so the label and the link
        // colour table must agree.
        QCOMPARE(label.text(),
                 QString("<a style=\"color: #BDBBFC\" href=\"https://example.test/launcher/link/faq\">FAQ</a>"));
        QCOMPARE(label.textFormat(), Qt::RichText);
        QVERIFY(label.openExternalLinks());
        QCOMPARE(label.textInteractionFlags(),
                 Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    }
};

QTEST_MAIN(link_color_style_test)
#include "link_color_style_qtest.moc"
