#pragma once

#include "widgets/src/base_widget.h"

namespace morvek::widgets {

// The dark, translucent, rounded panel that every framed screen is drawn on.
class box_widget : public base_widget
{
    Q_OBJECT

public:
    explicit box_widget(std::unique_ptr<QWidget> content = {}, Qt::Alignment alignment = {},
                        QWidget* parent = nullptr);

protected:
    // A QWidget subclass draws no style-sheet background unless it asks its style to.
    void paintEvent(QPaintEvent* event) override;
};

} // namespace morvek::widgets
