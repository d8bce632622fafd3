#pragma once

#include <QTextDocument>

namespace morvek::widgets {

// A rich-text document that loads nothing it names: no picture, style sheet or background from a
// file, a resource or a data URL. Text from outside can thus neither make the program read a file
// (a device that never ends, a huge picture) nor show more than the text itself holds. A picture
// is not drawn at all and takes no room, whatever size the markup gives it.
class resourceless_document : public QTextDocument
{
    Q_OBJECT

public:
    // A document only parsed and read is never laid out: markup of any weight can be looked at
    // in it before any of it is shown.
    enum class layout_t { shown, parsed_only };

    explicit resourceless_document(QObject* parent = nullptr, layout_t layout = layout_t::shown);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

} // namespace morvek::widgets
