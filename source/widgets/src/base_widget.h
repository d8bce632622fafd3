#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace morvek::widgets {

// Every screen is an outer layout around one inner content widget; the alignment decides where the
// inner widget sits when it is smaller than the screen. A page stack fades pages that carry the
// "fade" property, which every widget of this family does.
class base_widget : public QWidget
{
    Q_OBJECT

public:
    explicit base_widget(std::unique_ptr<QWidget> content = {}, Qt::Alignment alignment = {},
                         QWidget* parent = nullptr);

    // Called when the widget has become visible again after a fade, so it can lay itself out anew.
    virtual void refresh();

    QWidget* inner_widget() const;
    QVBoxLayout* inner_layout() const;
    QVBoxLayout* outer_layout() const;

private:
    QPointer<QWidget> inner_;
};

} // namespace morvek::widgets
