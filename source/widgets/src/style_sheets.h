#pragma once

#include <QString>

namespace morvek::widgets {

// The look of every framed panel and of every control inside one.
const QString& box_style_sheet();

// Added to a tab container's sheet: tabs spread over the whole width, the selected one open.
const QString& tab_style_sheet();

} // namespace morvek::widgets
