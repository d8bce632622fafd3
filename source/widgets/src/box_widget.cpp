/*
 * Gives base_widget the box style sheet and paints that sheet's background itself, with the inner
 * layout keeping side and bottom margins of 11 but none at the top.
 */
#include "widgets/src/box_widget.h"

#include "widgets/src/style_sheets.h"

#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

namespace morvek::widgets {

box_widget::box_widget(std::unique_ptr<QWidget> content, Qt::Alignment alignment, QWidget* parent)
    : base_widget(std::move(content), alignment, parent)
{
    setProperty("fade", true);
    setStyleSheet(box_style_sheet());
    inner_layout()->setContentsMargins(11, 0, 11, 11);
}

void box_widget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace morvek::widgets
