#pragma once

#include "widgets/src/box_widget.h"

#include <QPointer>
#include <QString>

class QLabel;

namespace morvek::widgets {

// A framed panel with a centred title above its content, looking like a container of one tab.
class single_tab_widget : public box_widget
{
    Q_OBJECT

public:
    explicit single_tab_widget(const QString& title, std::unique_ptr<QWidget> content = {},
                               Qt::Alignment alignment = {}, QWidget* parent = nullptr);

    QLabel* title_label() const;

private:
    QPointer<QLabel> title_;
};

} // namespace morvek::widgets
