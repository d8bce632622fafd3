/*
 * Checks that resourceless_document never loads or lays out pictures named in markup, whatever
 * source or size they give. It also checks that a document made with layout_t::parsed_only parses
 * its markup into blocks without creating a layout.
 */
#include "widgets/src/resourceless_document.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>

using namespace morvek::widgets;

// Text from outside names pictures the document never opens or draws, whatever their size.
class resourceless_document_test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pictures_take_no_room_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::newRow("from the resources") << R"(<img src=":/WindowBackground">)";
        // The size attributes alone would reserve a 30000 by 30000 box if the picture were laid
        // out.
        QTest::newRow("sized, without a source") << R"(<img width=30000 height=30000>)";
        QTest::newRow("sized, from the resources") << R"(<img src=":/WindowBackground" width=30000 height=30000>)";
    }

    void pictures_take_no_room()
    {
        QFETCH(QString, markup);
        resourceless_document document;
        // A fixed width makes the height depend only on what is laid out vertically.
        document.setTextWidth(300);
        document.setHtml(QStringLiteral("above<br>") + markup + QStringLiteral("<br>below"));
        // Two short lines of text fit well under 200 pixels, while either the 648-pixel background
        // or a 30000-pixel box would exceed it.
        QVERIFY2(document.size().height() < 200, qPrintable(QString::number(document.size().height())));
        // No image resource was loaded into the document for the name the markup gave.
        QVERIFY(!document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral(":/WindowBackground"))).isValid());
    }

    void a_parsed_only_document_is_not_laid_out()
    {
        resourceless_document document(nullptr, resourceless_document::layout_t::parsed_only);
        document.setHtml(QStringLiteral("<table><tr><td>x</td></tr></table>"));
        // A table yields three blocks, one before it, one for its cell and one after, which shows
        // the markup was parsed.
        QCOMPARE(document.blockCount(), 3);
        // No layout object exists as a child, so parsing alone did not lay the document out.
        QCOMPARE(document.findChildren<QAbstractTextDocumentLayout*>().size(), 0);
    }
};

QTEST_MAIN(resourceless_document_test)
#include "resourceless_document_qtest.moc"
