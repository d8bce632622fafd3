/*
 * Puts a centred 13px title label at the top of the box's outer layout, above the content, and
 * gives the inner widget the same text as its window title.
 */
#include "widgets/src/single_tab_widget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace morvek::widgets {

single_tab_widget::single_tab_widget(const QString& title, std::unique_ptr<QWidget> content,
                                     Qt::Alignment alignment, QWidget* parent)
    : box_widget(std::move(content), alignment, parent)
{
    title_ = new QLabel(QString());
    title_->setAlignment(Qt::AlignHCenter);
    inner_widget()->setWindowTitle(title);
    title_->setText(title);
    title_->setStyleSheet("font-size: 13px;padding-top: 8px;");
    outer_layout()->insertWidget(0, title_);
}

QLabel* single_tab_widget::title_label() const
{
    return title_;
}

} // namespace morvek::widgets
