#pragma once

#include "widgets/src/box_widget.h"

class QTabWidget;

namespace morvek::widgets {

// A framed panel whose content is a tab container with tabs spread over its whole width.
class tab_widget : public box_widget
{
    Q_OBJECT

public:
    explicit tab_widget(Qt::Alignment alignment = {}, QWidget* parent = nullptr);

    QTabWidget* tabs() const;

    // Refreshes every tab page of this family, so a page hidden behind another tab lays itself out
    // anew when the container comes back.
    void refresh() override;
};

} // namespace morvek::widgets
