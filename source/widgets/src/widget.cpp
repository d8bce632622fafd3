/*
 * Keeps a page's title as its content widget's window title; title() reads it back, or gives an
 * empty text without content.
 */
#include "widgets/src/widget.h"

namespace morvek::widgets {

widget::widget(const QString& title, std::unique_ptr<QWidget> content, Qt::Alignment alignment,
               QWidget* parent)
    : base_widget(std::move(content), alignment, parent)
{
    inner_widget()->setWindowTitle(title);
}

QString widget::title() const
{
    const auto* inner = inner_widget();
    return inner ? inner->windowTitle() : QString();
}

} // namespace morvek::widgets
