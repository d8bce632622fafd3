/*
 * Maps a state code to one style-sheet colour declaration; any other code gives an empty string,
 * which sets no colour.
 */
#include "widgets/src/link_color_style.h"

namespace morvek::widgets {

QString link_color_style(int code)
{
    switch (code) {
    case 1: return QStringLiteral("color: chartreuse");
    case 2: return QStringLiteral("color: gold");
    case 3: return QStringLiteral("color: #FF4A4A");
    case 4: return QStringLiteral("color: #BDBBFC");
    default: return {};
    }
}

} // namespace morvek::widgets
