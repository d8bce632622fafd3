// Measures what a notice costs the window's thread: reading it within the markup budget and laying
// it out at the width of the status panel. Each notice is the heaviest of its kind that the budget
// still shows as markup (or, for the kinds the budget refuses, what it shows instead), so the
// slowest line is the most a server's notice can hold the window.
//
//   build-release/benchmarks/markup_budget_benchmark [--width 400] [--runs 3]

#include "widgets/src/markup_budget.h"
#include "widgets/src/resourceless_document.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using morvek::widgets::resourceless_document;
namespace budget = morvek::widgets::markup_budget;
using clock_type = std::chrono::steady_clock;

// Each notice pairs the markup with a name; main prints that name and matches `--only` against it.
struct notice {
    std::string name;
    QString markup;
};

// Builds a bordered table of `rows` rows of `columns` cells, each holding `cell`; grid(10, 3,
// "ab") gives 30 cells in 3 rows. The row is built once and then repeated, so the cost grows with
// rows times columns.
QString grid(int columns, int rows, const QString& cell)
{
    const QString row = QStringLiteral("<tr>") + (QStringLiteral("<td>") + cell + QStringLiteral("</td>")).repeated(columns)
                        + QStringLiteral("</tr>");
    return QStringLiteral("<table border=1>") + row.repeated(rows) + QStringLiteral("</table>");
}

// Tables of two columns, each around the next in its first cell, the innermost around content.
QString nested_two_column(int depth, const QString& content)
{
    // All depth openers come first, then the content, then all depth closers, so each table sits
    // in the first cell of the one around it; depth 0 gives the content alone.
    return QStringLiteral("<table border=1><tr><td>").repeated(depth) + content
           + QStringLiteral("</td><td>y</td></tr></table>").repeated(depth);
}

// The markup that make(n) gives for the largest n the budget still shows as markup; none when not
// even n = 1 is.
std::optional<QString> largest_within_budget(const std::function<QString(int)>& make)
{
    // A notice kind whose smallest size is already refused gets no entry at all.
    if (!budget::within_budget(make(1))) return std::nullopt;
    // The halving keeps make(fits) within the budget and beyond as the smallest n not shown to
    // fit; it starts just past max_elements and needs within_budget to turn false once and stay
    // false as n grows.
    int fits = 1;
    int beyond = budget::max_elements + 1;
    while (beyond - fits > 1) {
        // It ends when beyond is fits + 1: from fits 1 and beyond 11 it tries 6, and if 6 fits
        // then 8, and so on.
        const int middle = fits + (beyond - fits) / 2;
        (budget::within_budget(make(middle)) ? fits : beyond) = middle;
    }
    return make(fits);
}

// The notices come back in this order, which is the order main times and prints them.
std::vector<notice> notices()
{
    std::vector<notice> out;
    // 60 columns by 32 rows is 1920 cells, inside five two-column tables.
    out.push_back({"five nested two-column tables around a 60x32 grid",
                   nested_two_column(5, grid(60, 32, QStringLiteral("ab")))});
    // One entry for each depth from 0 to max_nesting - 1, each with the most ten-column rows the
    // budget takes at that depth.
    for (int depth = 0; depth < budget::max_nesting; ++depth) {
        const auto rows_of_ten = [depth](int rows) {
            return nested_two_column(depth, grid(10, rows, QStringLiteral("ab")));
        };
        if (const auto markup = largest_within_budget(rows_of_ten)) {
            out.push_back({"largest grid of ten columns within the budget, inside " + std::to_string(depth) +
                               " tables",
                           *markup});
        }
    }
    // An ordered list of `items` unclosed items, searched like the grids for the longest count
    // that fits.
    const auto list = [](int items) {
        return QStringLiteral("<ol>") + QStringLiteral("<li>ab").repeated(items) + QStringLiteral("</ol>");
    };
    if (const auto markup = largest_within_budget(list)) out.push_back({"longest list within the budget", *markup});
    // Tables exactly max_nesting deep around a single character, with no grid inside.
    out.push_back({"tables nested to the limit, one cell each",
                   nested_two_column(budget::max_nesting, QStringLiteral("x"))});
    // The `<b>` is never closed, and the paragraph holds max_characters / 201 of these words, each
    // followed by a space.
    const QString word = QStringLiteral("w").repeated(budget::max_word_length);
    out.push_back({"one paragraph of long words, all the characters read",
                   QStringLiteral("<b>") + (word + QLatin1Char(' ')).repeated(budget::max_characters / 201)});
    // One element short of max_elements, counting each paragraph as one.
    out.push_back({"paragraphs up to the element count",
                   QStringLiteral("<p>ab cd ef</p>").repeated(budget::max_elements - 1)});
    // Three characters times (max_characters / 3 - 20) words leaves about 60 characters below
    // max_characters for the paragraph tag and its style.
    const QString words = QStringLiteral("ab ").repeated(budget::max_characters / 3 - 20);
    // Only the style changes between these notices; the text stays the same, so their times can be
    // compared.
    const auto styled = [&words](const QString& style) {
        return QStringLiteral("<p style=\"%1\">").arg(style) + words + QStringLiteral("</p>");
    };
    out.push_back({"the largest letters", styled(QStringLiteral("font-size:%1px").arg(budget::max_letter_pixels))});
    // Points rather than pixels, a unit that max_letter_pixels does not name.
    out.push_back({"letters of 400 points", styled(QStringLiteral("font-size:400pt"))});
    out.push_back({"the widest margins", styled(QStringLiteral("margin-left:%1px").arg(budget::max_length_pixels))});
    // Here each margin comes with its own paragraph, repeated up to the element count, rather than
    // one styled paragraph.
    out.push_back({"the tallest margins", QStringLiteral("<p style=\"margin-top:%1px\">x</p>")
                                              .arg(budget::max_length_pixels)
                                              .repeated(budget::max_elements - 1)});
    out.push_back({"the deepest indent", styled(QStringLiteral("text-indent:%1px").arg(budget::max_length_pixels))});
    out.push_back({"the tallest lines", styled(QStringLiteral("line-height:%1px").arg(budget::max_length_pixels))});
    out.push_back({"the widest letter spacing",
                   styled(QStringLiteral("letter-spacing:%1px").arg(budget::max_length_pixels))});
    out.push_back({"the widest word spacing",
                   styled(QStringLiteral("word-spacing:%1px").arg(budget::max_length_pixels))});
    // Each property set to a million pixels, so that lengths of any size are timed along with the
    // limits used just above.
    for (const char* property : {"margin-left", "margin-top", "padding-left", "text-indent", "line-height",
                                 "letter-spacing", "word-spacing"}) {
        out.push_back({std::string(property) + " of a million pixels",
                       styled(QStringLiteral("%1:1000000px").arg(QLatin1String(property)))});
    }
    // Half of max_characters of text inside one cell, so that the table attributes make the
    // difference.
    out.push_back({"cell padding and spacing of a million pixels",
                   QStringLiteral("<table cellpadding=1000000 cellspacing=1000000 border=1000000><tr><td>")
                       + words.left(budget::max_characters / 2) + QStringLiteral("</td></tr></table>")});
    out.push_back({"a cell a million pixels wide",
                   QStringLiteral("<table><tr><td width=1000000>") + words.left(budget::max_characters / 2)
                       + QStringLiteral("</td></tr></table>")});
    out.push_back({"the widest cell padding", QStringLiteral("<table cellpadding=%1><tr><td>").arg(budget::max_length_pixels)
                                                  + words.left(budget::max_characters / 2) + QStringLiteral("</td></tr></table>")});
    out.push_back({"preformatted, all the characters read",
                   QStringLiteral("<pre>") + (word + QLatin1Char('\n')).repeated(budget::max_characters / 201)
                       + QStringLiteral("</pre>")});
    // These nestings leave every tag open and go far deeper than max_nesting.
    out.push_back({"lists nested 2000 deep", QStringLiteral("<ul><li>x").repeated(2000)});
    out.push_back({"lists nested 100 deep", QStringLiteral("<ul><li>x").repeated(100)});
    out.push_back({"bold nested 10000 deep", QStringLiteral("<b>x").repeated(10000)});
    out.push_back({"sections nested 6000 deep", QStringLiteral("<div>x").repeated(6000)});
    out.push_back({"tables nested 2000 deep", QStringLiteral("<table><tr><td>").repeated(2000)});
    out.push_back({"a list of all the elements", QStringLiteral("<ol>") + QStringLiteral("<li>x").repeated(budget::max_elements - 1)});
    // Each span is timed on one cell spanning both ways, on one cell spanning columns, and on a
    // row of 1000 such cells.
    for (const int span : {1000, 1400, 100000}) {
        out.push_back({"a cell spanning " + std::to_string(span) + " columns and rows",
                       QStringLiteral("<table><tr><td colspan=%1 rowspan=%1>x</td></tr></table>").arg(span)});
        out.push_back({"a cell spanning " + std::to_string(span) + " columns",
                       QStringLiteral("<table><tr><td colspan=%1>x</td></tr></table>").arg(span)});
        out.push_back({"cells spanning " + std::to_string(span) + " columns each",
                       QStringLiteral("<table><tr>") + QStringLiteral("<td colspan=%1>x</td>").arg(span).repeated(1000)
                           + QStringLiteral("</tr></table>")});
    }
    // Six characters per line, with max_characters / 6 lines.
    out.push_back({"plain text, all the lines", QStringLiteral("ab cd\n").repeated(budget::max_characters / 6)});
    return out;
}

// Reading the notice and laying it out, as the status panel does when the notice arrives.
double milliseconds_to_show(const QString& markup, qreal width)
{
    // The clock starts before the document is built, so building it counts too.
    const auto start = clock_type::now();
    resourceless_document document;
    document.setTextWidth(width);
    morvek::widgets::set_bounded_text(document, markup);
    // Asking for the size finishes the layout.
    const auto height = document.documentLayout()->documentSize().height();
    const auto elapsed = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    // A negative height gives -1 in place of a time.
    return height >= 0 ? elapsed : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display the offscreen platform is used; a platform that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qreal width = 400;
    int runs = 3;
    std::string only;
    // Arguments are read in pairs; an unknown flag, or a flag with no value at the end, is
    // ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--width") == 0) width = std::stod(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::stoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    }
    std::printf("notice | bytes | shown as | best of %d, ms, at a width of %.0f\n", runs, width);
    double slowest_shown = 0;
    for (const auto& [name, markup] : notices()) {
        // With no `--only`, the empty string is found in every name, so every notice runs.
        if (name.find(only) == std::string::npos) continue;
        double best = 0;
        for (int run = 0; run < runs; ++run) {
            const double ms = milliseconds_to_show(markup, width);
            // The first run sets best, and each later run can only lower it.
            best = run == 0 ? ms : std::min(best, ms);
        }
        // A notice counts as shown as markup only when it looks like rich text within its first
        // max_characters characters and also passes the budget; only these feed slowest_shown.
        const bool rich = Qt::mightBeRichText(markup.left(budget::max_characters)) && budget::within_budget(markup);
        if (rich) slowest_shown = std::max(slowest_shown, best);
        // The size printed is the markup's UTF-8 bytes, not its count of characters.
        std::printf("%s | %lld | %s | %.1f\n", name.c_str(), static_cast<long long>(markup.toUtf8().size()),
                    rich ? "markup" : "plain text", best);
        std::fflush(stdout);
    }
    std::printf("slowest notice shown as markup: %.1f ms\n", slowest_shown);
    return 0;
}
