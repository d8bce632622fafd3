/*
 * Maps 'F' and 'M' to the icons picture_icon gives for their resource paths, and any other
 * character to one static empty icon.
 */
#include "widgets/src/gender_icon.h"

#include "widgets/src/picture_icon.h"

namespace morvek::widgets {

const QIcon& gender_icon(char sex)
{
    switch (sex) {
    case 'F': {
        return picture_icon(QStringLiteral(":/IconFemale"));
    }
    case 'M': {
        return picture_icon(QStringLiteral(":/IconMale"));
    }
    default: {
        static const QIcon none;
        return none;
    }
    }
}

} // namespace morvek::widgets
