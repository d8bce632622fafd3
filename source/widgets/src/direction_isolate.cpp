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

// Ours is the outermost isolate, and a pop ends the innermost one still open: the text's own go
// first, or ours would stay open over what follows.
void close_isolates(QString& isolated, int opened_by_the_text)
{
    isolated += QString(opened_by_the_text + 1, pop_directional_isolate);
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
            close_isolates(isolated, opened);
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
    close_isolates(isolated, opened);
    return utils::to_string(isolated);
}

} // namespace morvek::widgets
