#include "gui/src/lists/character_filter.h"

namespace morvek::gui {
namespace {

// Users type "job# guardian" as readily as "job#guardian"; no name, job or account begins with a
// blank, so a leading blank would only make the search miss ("Guardian" among others).
QString without_leading_blanks(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace()) ++start;
    return text.mid(start);
}

} // namespace

character_filter parse_character_filter(const QString& text)
{
    const auto mark = text.indexOf(QLatin1Char('#'));
    if (mark >= 0) {
        const QString key = text.left(mark).trimmed();
        const QString rest = without_leading_blanks(text.mid(mark + 1));
        if (key == QLatin1String("job")) return {character_column_class, rest, Qt::CaseInsensitive};
        if (key == QLatin1String("cs")) return {character_column_name, rest, Qt::CaseSensitive};
        if (key == QLatin1String("ga")) return {character_column_account, rest, Qt::CaseInsensitive};
    }
    return {character_column_name, text, Qt::CaseInsensitive};
}

} // namespace morvek::gui
