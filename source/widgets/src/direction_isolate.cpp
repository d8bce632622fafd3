#include "widgets/src/direction_isolate.h"

#include "utils/src/text.h"

#include <QString>

namespace morvek::widgets {
namespace {

constexpr QChar first_strong_isolate(0x2068);
constexpr QChar pop_directional_isolate(0x2069);

bool opens_isolate(QChar c)
{
    const auto direction = c.direction();
    return direction == QChar::DirLRI || direction == QChar::DirRLI || direction == QChar::DirFSI;
}

} // namespace

std::string isolate_direction(std::string_view text)
{
    if (text.empty()) return {};
    const QString source = utils::to_qstring(text);
    QString isolated;
    isolated.reserve(source.size() + 2);
    isolated += first_strong_isolate;
    int opened = 0;
    for (const QChar c : source) {
        if (c.direction() == QChar::DirB) {
            isolated += pop_directional_isolate;
            isolated += c;
            isolated += first_strong_isolate;
            opened = 0;
            continue;
        }
        if (opens_isolate(c)) ++opened;
        if (c.direction() == QChar::DirPDI) {
            if (opened == 0) continue;
            --opened;
        }
        isolated += c;
    }
    isolated += pop_directional_isolate;
    return utils::to_string(isolated);
}

} // namespace morvek::widgets
