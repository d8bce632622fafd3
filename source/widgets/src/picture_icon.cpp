#include "widgets/src/picture_icon.h"

#include <QPixmap>

#include <unordered_map>

namespace morvek::widgets {

const QIcon& picture_icon(const QString& resource)
{
    // Node-based, so the icons handed out keep their places as others join.
    static std::unordered_map<QString, QIcon> icons;
    auto [place, added] = icons.try_emplace(resource);
    // From a pixmap: an icon made from a name without a suffix has the name's type sniffed through
    // the MIME database first, and decodes its picture anew for each icon.
    if (added) place->second = QIcon(QPixmap(resource));
    return place->second;
}

} // namespace morvek::widgets
