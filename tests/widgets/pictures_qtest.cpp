/*
 * Checks the picture resources by name and size, and the two cached icon lookups built on them.
 * Each named picture must load at its exact size. gender_icon and picture_icon must return a
 * reference to the same stored icon on repeated calls, and that icon must draw the same pixels as
 * its resource file. gender_icon gives a null icon for any letter other than upper-case F or M.
 */
#include "widgets/src/gender_icon.h"
#include "widgets/src/picture_icon.h"

#include <QFile>
#include <QPixmap>
#include <QTest>

using namespace morvek::widgets;

// The names the screens load pictures by; the style sheets' own names are checked with the sheets.
class pictures_test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void every_picture_loads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // Exact sizes make a missing, swapped or rescaled file fail, not just an absent one.
        QTest::newRow("window background") << ":/WindowBackground" << QSize(1152, 648);
        // Qt resolves ":Icon64" to the same resource as ":/Icon64", and the screens load it by
        // this spelling.
        QTest::newRow("program icon, named without a slash") << ":Icon64" << QSize(128, 128);
        QTest::newRow("male") << ":/IconMale" << QSize(16, 16);
        QTest::newRow("female") << ":/IconFemale" << QSize(16, 16);
        QTest::newRow("run client") << ":/RunClient" << QSize(16, 16);
        QTest::newRow("external link") << ":/ExternalLink" << QSize(16, 16);
        QTest::newRow("show folder") << ":/ShowFolder" << QSize(16, 16);
        QTest::newRow("run application") << ":/RunApplication" << QSize(16, 16);
        QTest::newRow("no game setting") << ":/NoGameSetting" << QSize(14, 14);
        QTest::newRow("check box on") << ":/IconCheckboxOn" << QSize(12, 12);
        QTest::newRow("spin and combo arrow") << ":/IconComboboxDropdownOn" << QSize(7, 7);
        QTest::newRow("scroll bar arrow") << ":/ScrollbarDown" << QSize(12, 12);
    }

    void every_picture_loads()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        // QPixmap gives a null pixmap when the resource does not exist or cannot be decoded.
        const QPixmap picture(name);
        QVERIFY2(!picture.isNull(), qPrintable(name));
        QCOMPARE(picture.size(), size);
    }

    void gender_icon_data()
    {
        QTest::addColumn<char>("sex");
        QTest::addColumn<QString>("expected");
        QTest::newRow("female") << 'F' << ":/IconFemale";
        QTest::newRow("male") << 'M' << ":/IconMale";
        // Only exact upper-case letters match.
        QTest::newRow("lower-case f") << 'f' << "";
        QTest::newRow("unknown") << 'X' << "";
        QTest::newRow("nul") << '\0' << "";
    }

    void gender_icon()
    {
        QFETCH(char, sex);
        QFETCH(QString, expected);
        const QIcon& icon = morvek::widgets::gender_icon(sex);
        // Comparing addresses shows the function returns one stored icon per letter rather than a
        // new one each call.
        QCOMPARE(&icon, &morvek::widgets::gender_icon(sex));
        QCOMPARE(icon.isNull(), expected.isEmpty());
        if (expected.isEmpty()) return;
        // Both images are converted to one pixel format so the comparison depends only on the
        // pixel values.
        const auto drawn = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        const auto file = QPixmap(expected).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawn, file);
    }

    // The buttons' icons: one icon for each picture, shared by every button that shows it, and
    // drawing the picture.
    void picture_icon_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("run client") << ":/RunClient";
        QTest::newRow("external link") << ":/ExternalLink";
        QTest::newRow("show folder") << ":/ShowFolder";
        QTest::newRow("run application") << ":/RunApplication";
    }

    void picture_icon()
    {
        QFETCH(QString, name);
        const QIcon& icon = morvek::widgets::picture_icon(name);
        // A separate QString with the same value must find the same icon, so the cache is keyed by
        // the name's value.
        QCOMPARE(&icon, &morvek::widgets::picture_icon(QString(name)));
        QVERIFY2(!icon.isNull(), qPrintable(name));
        const auto drawn = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        const auto file = QPixmap(name).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawn, file);
    }
};

QTEST_MAIN(pictures_test)
#include "pictures_qtest.moc"
