#include "widgets/src/markup_budget.h"

#include "widgets/src/resourceless_document.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>

#include <algorithm>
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

// The deepest nesting of frames below the root; every table is a frame, and a table in a cell is
// a frame of the table around it.
int nesting_depth(const QTextDocument& document)
{
    int deepest = 0;
    std::vector<std::pair<const QTextFrame*, int>> pending{{document.rootFrame(), 0}};
    while (!pending.empty()) {
        const auto [frame, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const QTextFrame* child : frame->childFrames()) pending.emplace_back(child, depth + 1);
    }
    return deepest;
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

bool within_budget(const QTextDocument& parsed)
{
    return nesting_depth(parsed) <= max_nesting && element_count(parsed) <= max_elements;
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

} // namespace

void set_bounded_text(resourceless_document& document, const QString& text)
{
    const QString read = text.left(max_characters);
    if (!Qt::mightBeRichText(read)) {
        document.setPlainText(bounded_plain_text(read));
        return;
    }
    resourceless_document parsed(nullptr, resourceless_document::layout_t::parsed_only);
    parsed.setHtml(read);
    if (!within_budget(parsed)) {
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
