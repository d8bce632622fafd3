#pragma once

#include <QIcon>

namespace morvek::widgets {

// 'F' and 'M' give the female and male icons, anything else an empty icon. The icons live until
// the end of the process.
const QIcon& gender_icon(char sex);

} // namespace morvek::widgets
