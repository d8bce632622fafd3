#include "widgets/src/resourceless_document.h"

namespace morvek::widgets {

resourceless_document::resourceless_document(QObject* parent)
    : QTextDocument(parent)
{
}

QVariant resourceless_document::loadResource(int, const QUrl&)
{
    return {};
}

} // namespace morvek::widgets
