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

} // namespace markup_budget

// Shows the text in the document, as rich text when it looks like markup (as QTextEdit::setText
// decides) and as plain text otherwise. Markup beyond the budget's nesting or elements is shown
// as its plain text; long words are broken and an overlong text is cut in either case. Pictures
// take no room in a resourceless document, so their sizes cost nothing.
void set_bounded_text(resourceless_document& document, const QString& text);

} // namespace morvek::widgets
