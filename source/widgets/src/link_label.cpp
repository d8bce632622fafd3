#include "widgets/src/link_label.h"

#include "widgets/src/link_color_style.h"

#include <QFocusEvent>

namespace morvek::widgets {

link_label::link_label(const QString& text, const QString& url, QWidget* parent,
                       Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
    setText(QStringLiteral("<a style=\"%1\" href=\"%2\">%3</a>")
                .arg(link_color_style(4), url, text));
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                            | Qt::LinksAccessibleByKeyboard);
    setOpenExternalLinks(true);
}

void link_label::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason) return;
    // QLabel takes the focus with no link marked, and marks one only at the next Tab. Marking the
    // link from the text's start at once gives the label's one stop its visible focus; the mark
    // goes with the focus, and Return opens the marked link.
    setSelection(0, 0);
    QLabel::focusNextPrevChild(true);
}

bool link_label::focusNextPrevChild(bool next)
{
    // QLabel moves the keyboard from link to link inside its text first; from a link at the start
    // of the text, Shift+Tab finds that same link again and never leaves the label.
    return QWidget::focusNextPrevChild(next);
}

} // namespace morvek::widgets
