#include "widgets/src/markup_budget.h"

#include "widgets/src/resourceless_document.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <unordered_set>
#include <utility>
#include <vector>

namespace morvek::widgets {
namespace {

using namespace markup_budget;

// A break opportunity that shows nothing.
constexpr QChar zero_width_space(0x200B);

bool ends_word(QChar c)
{
    return c.isSpace() || c == zero_width_space;
}

// Where a zero-width space goes into the text so that no run of it exceeds the longest word:
// offsets from its start, in ascending order.
std::vector<qsizetype> word_breaks(const QString& text)
{
    std::vector<qsizetype> breaks;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (ends_word(text.at(i))) {
            run = 0;
        } else if (++run > max_word_length) {
            breaks.push_back(i);
            run = 1;
        }
    }
    return breaks;
}

QString with_word_breaks(const QString& text)
{
    const auto breaks = word_breaks(text);
    if (breaks.empty()) return text;
    QString broken;
    broken.reserve(text.size() + static_cast<qsizetype>(breaks.size()));
    qsizetype from = 0;
    for (const qsizetype at : breaks) {
        broken.append(QStringView(text).sliced(from, at - from)).append(zero_width_space);
        from = at;
    }
    return broken.append(QStringView(text).sliced(from));
}

QString bounded_plain_text(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > max_elements) lines.resize(max_elements);
    return with_word_breaks(lines.join(QLatin1Char('\n')));
}

// Blocks, which every paragraph and table cell has at least one of, and pictures.
int element_count(const QTextDocument& document)
{
    int count = document.blockCount();
    for (QTextBlock block = document.begin(); block.isValid() && count <= max_elements; block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isImageFormat()) count += fragment.fragment().length();
        }
    }
    return count;
}

// Laying the block out costs this many layouts of an empty paragraph at the top level.
qint64 layout_cost(const QTextBlock& block, int tables_around)
{
    return (qint64{1} << tables_around) * (1 + block.length() / characters_per_layout);
}

qreal letter_pixels(const QTextCharFormat& format)
{
    const int pixels = format.intProperty(QTextFormat::FontPixelSize);
    // A point is 1/72 inch, a pixel 1/96 on the common screen.
    return std::max<qreal>(pixels, format.fontPointSize() * 96 / 72);
}

// A list numbers each of its items by counting the items before it.
qint64 list_cost(const QTextList& list)
{
    const qint64 items = list.count();
    return items * items / list_items_per_layout;
}

// A line a million pixels high holds the layout for ever, and a margin as wide slows it tenfold.
bool measures_within_budget(const QTextBlock& block, qreal indent_width)
{
    const QTextBlockFormat format = block.blockFormat();
    int levels = format.indent();
    if (const QTextList* list = block.textList()) levels += list->format().indent();
    const std::initializer_list<qreal> lengths{levels * indent_width, format.leftMargin(), format.rightMargin(),
                                               format.topMargin(),     format.bottomMargin(), format.textIndent(),
                                               format.lineHeight()};
    return std::ranges::all_of(lengths, [](qreal length) { return std::abs(length) <= max_length_pixels; });
}

bool letters_within_budget(const QTextBlock& block)
{
    if (letter_pixels(block.charFormat()) > max_letter_pixels) return false;
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
        if (letter_pixels(fragment.fragment().charFormat()) > max_letter_pixels) return false;
    }
    return true;
}

// Walks the frames from the root, each table a frame and a table in a cell a frame of the table
// around it, and adds up what their blocks cost; it stops as soon as the budget is spent.
bool layout_within_budget(const QTextDocument& document)
{
    qint64 cost = 0;
    std::unordered_set<const QTextList*> lists;
    std::vector<std::pair<QTextFrame*, int>> pending{{document.rootFrame(), 0}};
    while (!pending.empty()) {
        const auto [frame, depth] = pending.back();
        pending.pop_back();
        if (depth > max_nesting) return false;
        if (const auto* table = qobject_cast<const QTextTable*>(frame)) {
            // Sizing a table's rows and columns, however few cells span them, on top of its cells.
            cost += (qint64{1} << depth) * (qint64{table->rows()} + table->columns());
        }
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                pending.emplace_back(child, depth + 1);
                continue;
            }
            const QTextBlock block = it.currentBlock();
            cost += layout_cost(block, depth);
            if (const QTextList* list = block.textList(); list != nullptr && lists.insert(list).second) {
                cost += list_cost(*list);
            }
            if (cost > max_layout_cost || !letters_within_budget(block) ||
                !measures_within_budget(block, document.indentWidth())) {
                return false;
            }
        }
    }
    return true;
}

// Elements that hold nothing, and elements that the next of their kind closes (as a new row closes
// the last), neither of which adds a level when the markup leaves its end tag out.
bool opens_no_level(QStringView name)
{
    static const QStringList names{
        QStringLiteral("br"), QStringLiteral("img"), QStringLiteral("hr"), QStringLiteral("meta"),
        QStringLiteral("link"), QStringLiteral("input"), QStringLiteral("col"), QStringLiteral("area"),
        QStringLiteral("base"), QStringLiteral("wbr"), QStringLiteral("param"), QStringLiteral("p"),
        QStringLiteral("li"), QStringLiteral("td"), QStringLiteral("th"), QStringLiteral("tr"),
        QStringLiteral("dt"), QStringLiteral("dd"), QStringLiteral("option")};
    return names.contains(name, Qt::CaseInsensitive);
}

// The sum of the spans the tag's attributes name.
qint64 spans_in_tag(QStringView tag)
{
    qint64 slots = 0;
    for (const auto name : {QLatin1String("colspan"), QLatin1String("rowspan")}) {
        for (qsizetype at = tag.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
             at = tag.indexOf(name, at + name.size(), Qt::CaseInsensitive)) {
            qsizetype i = at + name.size();
            while (i < tag.size() && (tag.at(i).isSpace() || tag.at(i) == QLatin1Char('=') ||
                                      tag.at(i) == QLatin1Char('"') || tag.at(i) == QLatin1Char('\''))) {
                ++i;
            }
            qint64 value = 0;
            // Beyond the budget one more digit changes nothing.
            for (; i < tag.size() && tag.at(i).isDigit() && value <= max_layout_cost; ++i) {
                value = value * 10 + tag.at(i).digitValue();
            }
            slots += value;
        }
    }
    return slots;
}

// What Qt's parser would cost, read from the tags before it runs: it builds a table's whole grid
// while it parses, spans included (a row of cells that each span a thousand columns holds the
// window for seconds), and its work for each element grows with the elements open around it
// (ten thousand nested bold tags take half a second). One pass over the text.
bool tags_within_budget(const QString& text)
{
    qint64 slots = 0;
    int depth = 0;
    for (qsizetype open = text.indexOf(QLatin1Char('<')); open >= 0; open = text.indexOf(QLatin1Char('<'), open + 1)) {
        qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0) close = text.size();
        const QStringView tag = QStringView(text).sliced(open + 1, close - open - 1);
        const bool end_tag = tag.startsWith(QLatin1Char('/'));
        const auto name_start = end_tag ? 1 : 0;
        auto name_end = name_start;
        while (name_end < tag.size() && tag.at(name_end).isLetterOrNumber()) ++name_end;
        const auto name = tag.sliced(name_start, name_end - name_start);
        if (!name.isEmpty() && !opens_no_level(name)) {
            if (end_tag) {
                depth = std::max(0, depth - 1);
            } else if (!tag.endsWith(QLatin1Char('/')) && ++depth > max_markup_depth) {
                return false;
            }
        }
        // A cell's tag, which opens no level, carries the spans.
        if (!end_tag && (slots += spans_in_tag(tag)) > max_layout_cost) return false;
        open = close;
    }
    return true;
}

// The text between the tags: what refused markup shows without being parsed.
QString without_tags(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype open = text.indexOf(QLatin1Char('<')); open >= 0; open = text.indexOf(QLatin1Char('<'), from)) {
        out.append(QStringView(text).sliced(from, open - from));
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        from = close < 0 ? text.size() : close + 1;
    }
    return out.append(QStringView(text).sliced(from));
}

bool parsed_within_budget(const QTextDocument& parsed)
{
    return element_count(parsed) <= max_elements && layout_within_budget(parsed);
}

// Breaks long words where they stand, keeping the format of the text around each break.
void break_long_words(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const auto breaks = word_breaks(block.text());
        QTextCursor cursor(block);
        // From the end, so that each offset still counts from the block's start.
        for (auto at = breaks.rbegin(); at != breaks.rend(); ++at) {
            cursor.setPosition(block.position() + static_cast<int>(*at));
            cursor.insertText(QString(zero_width_space));
        }
    }
}

// Parses the text into parsed and says whether it may be laid out as markup; when not, parsed
// holds its plain text.
bool parse_within_budget(const QString& read, QTextDocument& parsed)
{
    if (!tags_within_budget(read)) {
        parsed.setPlainText(without_tags(read));
        return false;
    }
    parsed.setHtml(read);
    return parsed_within_budget(parsed);
}

} // namespace

bool markup_budget::within_budget(const QString& text)
{
    const QString read = text.left(max_characters);
    if (!Qt::mightBeRichText(read)) return false;
    resourceless_document parsed(nullptr, resourceless_document::layout_t::parsed_only);
    return parse_within_budget(read, parsed);
}

void set_bounded_text(resourceless_document& document, const QString& text)
{
    const QString read = text.left(max_characters);
    if (!Qt::mightBeRichText(read)) {
        document.setPlainText(bounded_plain_text(read));
        return;
    }
    resourceless_document parsed(nullptr, resourceless_document::layout_t::parsed_only);
    if (!parse_within_budget(read, parsed)) {
        // Pictures and other objects would show as boxes in plain text.
        document.setPlainText(bounded_plain_text(parsed.toPlainText().remove(QChar::ObjectReplacementCharacter)));
        return;
    }
    break_long_words(parsed);
    // Replaced as setPlainText replaces: no step of it to undo.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor(&document).insertFragment(QTextDocumentFragment(&parsed));
    document.setUndoRedoEnabled(undo);
}

} // namespace morvek::widgets
