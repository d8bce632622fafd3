#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>

#include <memory>

class QWidget;

namespace morvek::widgets {
class widget;
}

namespace morvek::gui {

// The tool tips of the settings page are rich text: an escaped title, escaped paragraphs and, for
// settings the game client can also change itself, the chat commands that do so.

// "\n<p>" paragraph "</p>" for each paragraph, each escaped; empty for no paragraph.
QString html_paragraphs(const QList<QString>& paragraphs);
// "<h4>" title "</h4>" and the paragraphs.
QString make_tooltip(const QString& title, const QList<QString>& paragraphs);
// The tool tip, then a paragraph naming the commands: "[&gt;_]: <code>/a</code> or <code>/b</code>".
QString make_command_tooltip(const QString& title, const QList<QString>& paragraphs,
                             const QList<QString>& commands);

// One form row: a single widget without stretch is the row itself; otherwise the widgets are laid
// side by side without margins, followed by a stretch when asked, so they keep to the left.
QWidget* make_row(const QList<QWidget*>& widgets, bool stretch);

// The marker of settings the game client offers no way to change.
QLabel* make_no_game_setting_icon();
QFrame* make_hline();
QFrame* make_vline();

// A tab page of the settings page: the page inside a widget titled with the tab's name.
std::unique_ptr<widgets::widget> make_tab_page(const QString& title, std::unique_ptr<QWidget> page,
                                               QWidget* parent);

} // namespace morvek::gui
