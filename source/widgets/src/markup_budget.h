#pragma once

#include <QString>
#include <QtGlobal>

namespace morvek::widgets {

class resourceless_document;

// How much of a text from outside the window may lay out. Qt lays nested tables out in time that
// doubles with each level and a word that fits no line in time that grows with its square, on the
// window's thread: a notice of a few hundred bytes could otherwise hold the window for minutes.
namespace markup_budget {

// Characters of a text read at all; the rest is dropped before it is parsed. A notice is a few
// lines, and parsing is not free either.
inline constexpr qsizetype max_characters = 32 * 1024;
// Tables within tables.
inline constexpr int max_nesting = 6;
// Paragraphs, table cells and pictures, or lines of plain text.
inline constexpr int max_elements = 2000;
// Characters without a place to break the line; a longer run gets one after each such stretch.
inline constexpr int max_word_length = 200;

// What laying out markup costs, counted in the layouts of an empty paragraph outside any table:
// each paragraph or cell costs one, and one more for each characters_per_layout of its text, and
// that times 2 for each table around it, since a table lays each of its cells out once to size its
// columns and again to place them. The costliest notice within it (a grid of some 1,500 cells)
// is read and laid out in about 35 ms in a Release build (markup_budget_benchmark), a third of
// the 100 ms the window's thread may be held.
inline constexpr qint64 max_layout_cost = 3000;
// Text that costs one paragraph's layout: 32 KiB of text in one paragraph lays out in about the
// time of 2000 empty ones.
inline constexpr int characters_per_layout = 16;
// Elements open around an element, as its tags tell before the markup is parsed: the parser's
// work for each element grows with them. A notice's markup holds a handful.
inline constexpr int max_markup_depth = 64;
// A list of this many items costs one layout more for each item added.
inline constexpr qint64 list_items_per_layout = 256;
// The largest letters, in pixels (72 points on a common screen): lines of giant letters lay out
// in time that grows faster than their count, and a few thousand words of them hold the window
// for minutes.
inline constexpr qreal max_letter_pixels = 96;
// A paragraph's margins, indent and line height, in pixels: a few screens.
inline constexpr qreal max_length_pixels = 4000;

// Whether the text, as far as it is read, is markup that the budget lets lay out as such.
bool within_budget(const QString& text);

} // namespace markup_budget

// Shows the text in the document, as rich text when it looks like markup (as QTextEdit::setText
// decides) and as plain text otherwise. Markup beyond the budget (nesting, elements, layout cost,
// letters or lengths) is shown as its plain text; markup whose tags alone exceed it (spans, open
// elements) is shown as the text between its tags, without being parsed. Long words are broken
// and an overlong text is cut in either case. Pictures take no room in a resourceless document,
// so their sizes cost nothing.
void set_bounded_text(resourceless_document& document, const QString& text);

} // namespace morvek::widgets
