#pragma once

#include "widgets/src/base_widget.h"

#include <QString>

namespace morvek::widgets {

// A page without a frame of its own; its title is the text of the tab it is shown under.
class widget : public base_widget
{
    Q_OBJECT

public:
    explicit widget(const QString& title, std::unique_ptr<QWidget> content = {},
                    Qt::Alignment alignment = {}, QWidget* parent = nullptr);

    QString title() const;
};

} // namespace morvek::widgets
