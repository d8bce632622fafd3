/*
 * A QTableView that emits return_pressed for a plain Return or Enter on a valid current index.
 * While the placeholder is set and the model has no top-level rows, it paints that text centred
 * instead of the table.
 */
#include "widgets/src/table_view.h"

#include <QKeyEvent>
#include <QPainter>

namespace morvek::widgets {

table_view::table_view(QWidget* parent)
    : QTableView(parent)
{
}

void table_view::set_placeholder_text(const QString& text)
{
    placeholder_ = text;
    viewport()->update();
}

QString table_view::placeholder_text() const
{
    return placeholder_;
}

void table_view::keyPressEvent(QKeyEvent* event)
{
    const auto key = event->key();
    // The keypad's Enter arrives with the keypad modifier; it counts as a plain Enter.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Only the keypad bit is masked, so Shift, Control or Alt held with Return gives no signal.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        const auto current = currentIndex();
        if (current.isValid()) Q_EMIT return_pressed(current);
    }
    QTableView::keyPressEvent(event);
}

void table_view::paintEvent(QPaintEvent* event)
{
    // A null placeholder, the default, always paints the table.
    if (placeholder_.isNull() || (model() != nullptr && model()->rowCount(QModelIndex()) > 0)) {
        QTableView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, placeholder_);
}

} // namespace morvek::widgets
