#include "widgets/src/resourceless_document.h"

#include <QAbstractTextDocumentLayout>
#include <QSizeF>
#include <QTextObjectInterface>

namespace morvek::widgets {
namespace {

// Takes the place of Qt's own picture handler, which reads a picture named by a bare path straight
// from the disk, whatever loadResource says. A picture here takes no room and draws nothing.
class unloaded_image_handler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return {0, 0}; }

    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

} // namespace

resourceless_document::resourceless_document(QObject* parent, layout_t layout)
    : QTextDocument(parent)
{
    // Asking for the layout creates it, and from then on every change is laid out.
    if (layout == layout_t::parsed_only) return;
    documentLayout()->registerHandler(QTextFormat::ImageObject, new unloaded_image_handler(this));
}

QVariant resourceless_document::loadResource(int, const QUrl&)
{
    return {};
}

} // namespace morvek::widgets

#include "resourceless_document.moc"
