#pragma once

#include <QString>
#include <Qt>

namespace morvek::gui {

// What the character list's filter field asks for: a substring to look for in one column.
struct character_filter {
    int column = 0;
    QString text;
    Qt::CaseSensitivity case_sensitivity = Qt::CaseInsensitive;

    friend bool operator==(const character_filter&, const character_filter&) = default;
};

// Columns of the character list.
inline constexpr int character_column_name = 0;
inline constexpr int character_column_class = 1;
inline constexpr int character_column_level = 2;
inline constexpr int character_column_account = 3;

// "job#text" searches the class, "ga#text" the game account, "cs#text" the name with case, and
// anything else the name without case. A key is exact ("Job#" is none) and may be surrounded by
// blanks; blanks between the '#' and the text are dropped.
character_filter parse_character_filter(const QString& text);

} // namespace morvek::gui
