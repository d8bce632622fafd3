#pragma once

#include <QString>

namespace morvek::widgets {

// Style-sheet colour of a state text: 1 good, 2 pending, 3 bad, 4 link; 0 and others no colour.
QString link_color_style(int code);

} // namespace morvek::widgets
