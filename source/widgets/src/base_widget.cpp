/*
 * Builds each screen's frame: an outer vertical layout on the widget around one inner widget,
 * whose own vertical layout holds the content, with accessors returning these for subclasses to
 * fill.
 */
#include "widgets/src/base_widget.h"

#include <QVBoxLayout>

namespace morvek::widgets {

base_widget::base_widget(std::unique_ptr<QWidget> content, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent)
{
    setProperty("fade", true);
    inner_ = new QWidget();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // VCenter adds a stretch on both sides, Bottom only above and Top only below, while no
    // vertical flag adds neither.
    if (alignment & (Qt::AlignBottom | Qt::AlignVCenter)) outer->addStretch(0);

    auto* inner = new QVBoxLayout(inner_);
    inner_->setContentsMargins(0, 0, 0, 0);
    inner->setContentsMargins(11, 11, 11, 11);
    if (content) inner->addWidget(content.release());

    outer->addWidget(inner_);
    if (alignment & (Qt::AlignTop | Qt::AlignVCenter)) outer->addStretch();
}

void base_widget::refresh()
{
    update();
}

QWidget* base_widget::inner_widget() const
{
    return inner_;
}

QVBoxLayout* base_widget::inner_layout() const
{
    return inner_ ? qobject_cast<QVBoxLayout*>(inner_->layout()) : nullptr;
}

QVBoxLayout* base_widget::outer_layout() const
{
    return qobject_cast<QVBoxLayout*>(layout());
}

} // namespace morvek::widgets
