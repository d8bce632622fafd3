#include "widgets/src/gender_icon.h"

namespace morvek::widgets {

const QIcon& gender_icon(char sex)
{
    switch (sex) {
    case 'F': {
        static const QIcon female(QStringLiteral(":/IconFemale"));
        return female;
    }
    case 'M': {
        static const QIcon male(QStringLiteral(":/IconMale"));
        return male;
    }
    default: {
        static const QIcon none;
        return none;
    }
    }
}

} // namespace morvek::widgets
