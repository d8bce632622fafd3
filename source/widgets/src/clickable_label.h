#pragma once

#include <QLabel>

namespace morvek::widgets {

// A label that reports mouse buttons and hovering, for pictures and texts that act as buttons.
class clickable_label : public QLabel
{
    Q_OBJECT

public:
    explicit clickable_label(const QString& text, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = {});
    explicit clickable_label(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

Q_SIGNALS:
    void left_button_pressed();
    void right_button_pressed();
    void middle_button_pressed();
    void left_button_released();
    void right_button_released();
    void middle_button_released();
    void mouse_entered();
    void mouse_left();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

} // namespace morvek::widgets
