/*
 * Turns a QLabel's mouse events into signals: each press and release of the left, right or middle
 * button emits its own signal, and entering or leaving the label emits one of two hover signals.
 */
#include "widgets/src/clickable_label.h"

#include <QMouseEvent>

namespace morvek::widgets {

clickable_label::clickable_label(const QString& text, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
}

clickable_label::clickable_label(QWidget* parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
}

void clickable_label::mousePressEvent(QMouseEvent* event)
{
    // Neither button handler calls QLabel's own, so the label's text interaction never sees these
    // presses and releases.
    switch (event->button()) {
    case Qt::LeftButton: Q_EMIT left_button_pressed(); break;
    case Qt::RightButton: Q_EMIT right_button_pressed(); break;
    case Qt::MiddleButton: Q_EMIT middle_button_pressed(); break;
    // Other buttons emit nothing.
    default: break;
    }
}

void clickable_label::mouseReleaseEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton: Q_EMIT left_button_released(); break;
    case Qt::RightButton: Q_EMIT right_button_released(); break;
    case Qt::MiddleButton: Q_EMIT middle_button_released(); break;
    default: break;
    }
}

void clickable_label::enterEvent(QEnterEvent*)
{
    Q_EMIT mouse_entered();
}

void clickable_label::leaveEvent(QEvent*)
{
    Q_EMIT mouse_left();
}

} // namespace morvek::widgets
