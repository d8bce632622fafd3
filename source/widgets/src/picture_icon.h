#pragma once

#include <QIcon>
#include <QString>

namespace morvek::widgets {

// The icon of a picture of the program's bundle (":/Name"), decoded once for the process and
// shared by every button that shows it. The icon lives until the end of the process. GUI thread
// only.
const QIcon& picture_icon(const QString& resource);

} // namespace morvek::widgets
