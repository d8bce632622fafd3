/*
 * Builds the rich-text tool tips and the small widgets that the settings page puts together into
 * its tabs. Each piece of text is escaped here, so callers pass plain text and only the fixed tags
 * become markup. make_command_tooltip builds on make_tooltip, which builds on html_paragraphs. The
 * widget makers return new objects with no parent, which they get once a layout or the caller
 * places them.
 */
#include "gui/src/settings/settings_builders.h"

#include "widgets/src/widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace morvek::gui {

QString html_paragraphs(const QList<QString>& paragraphs)
{
    QString html;
    for (const QString& paragraph : paragraphs)
        html += QStringLiteral("\n<p>") + paragraph.toHtmlEscaped() + QStringLiteral("</p>");
    return html;
}

QString make_tooltip(const QString& title, const QList<QString>& paragraphs)
{
    return QStringLiteral("<h4>") + title.toHtmlEscaped() + QStringLiteral("</h4>") +
           html_paragraphs(paragraphs);
}

QString make_command_tooltip(const QString& title, const QList<QString>& paragraphs,
                             const QList<QString>& commands)
{
    QString list;
    for (const QString& command : commands) {
        // The separator comes before every command except the first, so one command gives no " or
        // " and an empty list leaves nothing after the marker.
        if (!list.isEmpty()) list += QStringLiteral(" or ");
        list += QStringLiteral("<code>") + command.toHtmlEscaped() + QStringLiteral("</code>");
    }
    return make_tooltip(title, paragraphs) + QStringLiteral("\n<p>[&gt;_]: ") + list +
           QStringLiteral("</p>");
}

QWidget* make_row(const QList<QWidget*>& widgets, bool stretch)
{
    // A lone widget is handed back unwrapped, so the caller's own widget goes into the form
    // instead of a container that holds it.
    if (widgets.size() == 1 && !stretch) return widgets.front();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets) layout->addWidget(widget);
    if (stretch) layout->addStretch(0);
    return row;
}

QLabel* make_no_game_setting_icon()
{
    auto* label = new QLabel(QStringLiteral("<html><img src=':/NoGameSetting'></html>"));
    label->setToolTip(QStringLiteral("This setting cannot be edited within the game client."));
    return label;
}

QFrame* make_hline()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QFrame* make_vline()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

std::unique_ptr<widgets::widget> make_tab_page(const QString& title, std::unique_ptr<QWidget> page,
                                               QWidget* parent)
{
    return std::make_unique<widgets::widget>(title, std::move(page), Qt::Alignment{}, parent);
}

} // namespace morvek::gui
