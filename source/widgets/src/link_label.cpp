#include "widgets/src/link_label.h"

#include "widgets/src/link_color_style.h"

namespace morvek::widgets {

link_label::link_label(const QString& text, const QString& url, QWidget* parent,
                       Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
    setText(QStringLiteral("<a style=\"%1\" href=\"%2\">%3</a>")
                .arg(link_color_style(4), url, text));
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                            | Qt::LinksAccessibleByKeyboard);
    setOpenExternalLinks(true);
}

} // namespace morvek::widgets
