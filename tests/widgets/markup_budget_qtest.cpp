/*
 * Checks the limits set_bounded_text puts on outside markup before a resourceless_document shows
 * it. These cover table nesting depth, element count, layout cost, word length, total characters
 * and plain-text line count. Within the limits the markup is shown as rich text. Beyond the
 * element, nesting and cost limits the whole text falls back to plain text, while overlong words
 * get a zero-width break and overlong text or line runs are cut. A leading bold piece in most
 * inputs serves as the marker: has_bold_text finds it only when the markup was parsed as rich
 * text.
 */
#include "widgets/src/markup_budget.h"
#include "widgets/src/resourceless_document.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>

using namespace morvek::widgets;
namespace budget = morvek::widgets::markup_budget;

namespace {

// U+200B, the zero-width space, is the break inserted into overlong words; it is invisible but
// lets the layout wrap there.
constexpr QChar word_break(0x200B);

// Builds tables nested depth deep around a single x; for example, depth 2 gives two table, row and
// cell openings, then x, then two closings.
QString tables_nested(int depth)
{
    return QStringLiteral("<table><tr><td>").repeated(depth) + QStringLiteral("x")
           + QStringLiteral("</td></tr></table>").repeated(depth);
}

// Each table becomes a child frame, so following the first child frame down from the root counts
// how deep the tables nest; text shown as plain text has no child frames and gives 0.
int nesting_of(const QTextDocument& document)
{
    int depth = 0;
    for (const QTextFrame* frame = document.rootFrame(); !frame->childFrames().isEmpty();
         frame = frame->childFrames().first()) {
        ++depth;
    }
    return depth;
}

// Walks every fragment of every block; bold survives only when the input was parsed as markup, so
// a true result means the text was shown as rich text.
bool has_bold_text(const QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().fontWeight() == QFont::Bold) return true;
        }
    }
    return false;
}

} // namespace

// What a text from outside may make the window lay out; beyond it the text is still shown.
class markup_budget_test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tables_nest_up_to_the_limit_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("shown_depth");
        QTest::newRow("one table") << 1 << 1;
        QTest::newRow("at the limit") << budget::max_nesting << budget::max_nesting;
        // Going one level over the limit does not keep the first max_nesting tables: all the
        // tables are dropped and only the text remains.
        QTest::newRow("one level beyond: plain text") << budget::max_nesting + 1 << 0;
        QTest::newRow("25 levels: plain text") << 25 << 0;
    }

    void tables_nest_up_to_the_limit()
    {
        QFETCH(int, depth);
        QFETCH(int, shown_depth);
        resourceless_document document;
        set_bounded_text(document, tables_nested(depth));
        QCOMPARE(nesting_of(document), shown_depth);
        // The x survives either way, so rejected markup loses its layout but never its words.
        QCOMPARE(document.toPlainText().trimmed(), QStringLiteral("x"));
    }

    void elements_up_to_the_limit_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<bool>("rich");
        // Short elements, so that the text stays within the characters read and only their
        // count can tell.
        const QString bold = QStringLiteral("<b>x</b>");
        // A quarter over the limit, which stays above max_elements for any limit of 4 or more, as
        // integer division rounds the quarter down.
        const int beyond = budget::max_elements + budget::max_elements / 4;
        const QString paragraph = QStringLiteral("<p>x</p>");
        // The extra bold element keeps this row under the limit, because half the limit in
        // paragraphs plus one bold element is still fewer than max_elements.
        QTest::newRow("paragraphs, half the limit") << bold + paragraph.repeated(budget::max_elements / 2) << true;
        QTest::newRow("paragraphs, beyond the limit") << bold + paragraph.repeated(beyond) << false;
        QTest::newRow("cells, beyond the limit")
            << bold + QStringLiteral("<table><tr>") + QStringLiteral("<td>x</td>").repeated(beyond)
                   + QStringLiteral("</tr></table>")
            << false;
        QTest::newRow("pictures, beyond the limit") << bold + QStringLiteral("<img>").repeated(beyond) << false;
    }

    void elements_up_to_the_limit()
    {
        QFETCH(QString, markup);
        QFETCH(bool, rich);
        // Guards the rows: if the text were cut by the character limit, the test would measure
        // that limit instead of the element count.
        QVERIFY(markup.size() <= budget::max_characters);
        resourceless_document document;
        set_bounded_text(document, markup);
        QCOMPARE(has_bold_text(document), rich);
        QVERIFY(document.toPlainText().contains(QLatin1Char('x')));
        // QTextDocument puts U+FFFC in the plain text for each image object, so its absence shows
        // the img tags did not become pictures.
        QVERIFY(!document.toPlainText().contains(QChar::ObjectReplacementCharacter));
    }

    // Markup whose layout, or whose parsing, costs far more than its size says: shown as its
    // plain text. Judged by what is shown, not by time.
    void costly_markup_is_shown_as_plain_text_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<bool>("rich");
        // Builds a rows-by-columns grid of two-letter cells; cells(60, 32) has 1920 cells.
        const auto cells = [](int columns, int rows) {
            return QStringLiteral("<table>")
                   + (QStringLiteral("<tr>") + QStringLiteral("<td>ab</td>").repeated(columns) + QStringLiteral("</tr>"))
                         .repeated(rows)
                   + QStringLiteral("</table>");
        };
        // Wraps inner in depth tables, each with a second y cell beside the nested one, so every
        // level adds a column around the grid.
        const auto nested_two_column = [](int depth, const QString& inner) {
            return QStringLiteral("<table><tr><td>").repeated(depth) + inner
                   + QStringLiteral("</td><td>y</td></tr></table>").repeated(depth);
        };
        // The 1920-cell grid five levels deep is refused, while the 100-cell grid two levels deep
        // below passes. Cost is judged by more than the character count, since both rows stay
        // within max_characters.
        QTest::newRow("five nested two-column tables around a 60x32 grid")
            << nested_two_column(5, cells(60, 32)) << false;
        QTest::newRow("a small grid inside two tables") << nested_two_column(2, cells(10, 10)) << true;
        QTest::newRow("letters of 400 points")
            << QStringLiteral("<span style=\"font-size:400pt\">") + QStringLiteral("ab ").repeated(100)
                   + QStringLiteral("</span>")
            << false;
        QTest::newRow("letters of 500 pixels")
            << QStringLiteral("<span style=\"font-size:500px\">ab</span>") << false;
        QTest::newRow("letters of 20 points") << QStringLiteral("<span style=\"font-size:20pt\">ab</span>") << true;
        QTest::newRow("lines a million pixels high")
            << QStringLiteral("<p style=\"line-height:1000000px\">ab cd</p>") << false;
        QTest::newRow("a margin a million pixels wide")
            << QStringLiteral("<p style=\"margin-left:1000000px\">ab cd</p>") << false;
        QTest::newRow("lines 30 pixels high") << QStringLiteral("<p style=\"line-height:30px\">ab cd</p>") << true;
        QTest::newRow("cells spanning a thousand columns each")
            << QStringLiteral("<table><tr>") + QStringLiteral("<td colspan=1000>x</td>").repeated(100)
                   + QStringLiteral("</tr></table>")
            << false;
        QTest::newRow("a cell spanning three columns")
            << QStringLiteral("<table><tr><td colspan=\"3\">x</td></tr></table>") << true;
        // The b tags are never closed, so bold nests 1000 levels deep in only 4000 characters.
        QTest::newRow("bold nested a thousand deep") << QStringLiteral("<b>x").repeated(1000) << false;
        QTest::newRow("lists nested a thousand deep") << QStringLiteral("<ul><li>x").repeated(1000) << false;
        QTest::newRow("a list of 1500 items")
            << QStringLiteral("<ol>") + QStringLiteral("<li>x").repeated(1500) + QStringLiteral("</ol>") << false;
        QTest::newRow("a list of 100 items")
            << QStringLiteral("<ol>") + QStringLiteral("<li>x").repeated(100) + QStringLiteral("</ol>") << true;
    }

    void costly_markup_is_shown_as_plain_text()
    {
        QFETCH(QString, markup);
        QFETCH(bool, rich);
        // The bold word in front is the rich-text marker, and it must still start the text when
        // the rest falls back to plain text.
        const QString shown = QStringLiteral("<b>first</b>") + markup;
        QVERIFY(shown.size() <= budget::max_characters);
        // within_budget is checked on its own as well as through set_bounded_text, so the decision
        // and what is shown must agree.
        QCOMPARE(budget::within_budget(shown), rich);
        resourceless_document document;
        set_bounded_text(document, shown);
        QCOMPARE(has_bold_text(document), rich);
        // A refused text must not be laid out as tables at all, not even its outer levels.
        if (!rich) QCOMPARE(nesting_of(document), 0);
        QVERIFY(document.toPlainText().startsWith(QStringLiteral("first")));
        // The fallback shows the text content, not the tags written out.
        QVERIFY(!document.toPlainText().contains(QLatin1Char('<')));
    }

    void long_words_get_a_break_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("letters");
        QTest::addColumn<int>("breaks");
        const QString plain_before = QStringLiteral("one ");
        const QString rich_before = QStringLiteral("<b>one ");
        // At exactly max_word_length letters no break is added; the break comes only from the next
        // letter on.
        QTest::newRow("plain, at the limit") << plain_before << QString() << budget::max_word_length << 0;
        QTest::newRow("plain, one beyond") << plain_before << QString() << budget::max_word_length + 1 << 1;
        // Three limits' worth of letters gets two breaks, one after each full run except the last.
        QTest::newRow("plain, three times") << plain_before << QString() << budget::max_word_length * 3 << 2;
        QTest::newRow("rich, at the limit") << rich_before << QStringLiteral("</b>") << budget::max_word_length << 0;
        QTest::newRow("rich, one beyond") << rich_before << QStringLiteral("</b>") << budget::max_word_length + 1 << 1;
    }

    void long_words_get_a_break()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, letters);
        QFETCH(int, breaks);
        resourceless_document document;
        set_bounded_text(document, before + QString(letters, QLatin1Char('w')) + after);
        const QString shown = document.toPlainText();
        QCOMPARE(shown.count(word_break), breaks);
        // Breaks are inserted between letters, so every w is still there.
        QCOMPARE(shown.count(QLatin1Char('w')), letters);
        // 4 is the length of "one " in both the plain and the rich rows, so the first break sits
        // right after the first max_word_length letters.
        QCOMPARE(shown.indexOf(word_break), breaks == 0 ? -1 : 4 + budget::max_word_length);
        QCOMPARE(has_bold_text(document), before.startsWith(QLatin1Char('<')));
    }

    void overlong_text_is_cut()
    {
        resourceless_document document;
        // The input is three times max_characters long and is cut to exactly the limit rather than
        // refused.
        set_bounded_text(document, QStringLiteral("ab ").repeated(budget::max_characters));
        QCOMPARE(document.toPlainText().size(), budget::max_characters);
    }

    void plain_text_lines_up_to_the_limit()
    {
        resourceless_document document;
        // Plain text is limited too: each line counts as an element, so twice the limit in lines
        // is cut to max_elements blocks.
        set_bounded_text(document, QStringLiteral("line\n").repeated(budget::max_elements * 2));
        QCOMPARE(document.blockCount(), budget::max_elements);
    }

    void plain_text_stays_plain()
    {
        resourceless_document document;
        set_bounded_text(document, QStringLiteral("1 < 2 & 3 > 2"));
        // Text with no tags is not taken as markup, so <, > and & show as written.
        QCOMPARE(document.toPlainText(), QStringLiteral("1 < 2 & 3 > 2"));
    }

    void a_new_text_replaces_the_last()
    {
        resourceless_document document;
        set_bounded_text(document, QStringLiteral("<b>first</b>"));
        set_bounded_text(document, QStringLiteral("<i>second</i>"));
        QCOMPARE(document.toPlainText(), QStringLiteral("second"));
        // Each call replaces the whole content and keeps no undo history, so earlier texts cannot
        // be brought back and the history does not grow.
        QVERIFY(!document.isUndoAvailable());
    }
};

QTEST_MAIN(markup_budget_test)
#include "markup_budget_qtest.moc"
