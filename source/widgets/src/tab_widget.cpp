/*
 * Builds a framed panel around a QTabWidget. The constructor appends the tab sheet and sets the
 * bar to spread its tabs. tabs() finds that container again, and refresh() passes on to each page.
 */
#include "widgets/src/tab_widget.h"

#include "widgets/src/style_sheets.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace morvek::widgets {

tab_widget::tab_widget(Qt::Alignment alignment, QWidget* parent)
    : box_widget(std::make_unique<QTabWidget>(), alignment, parent)
{
    setStyleSheet(styleSheet() + tab_style_sheet());
    inner_layout()->setContentsMargins(0, 0, 0, 0);
    auto* bar = tabs()->tabBar();
    bar->setExpanding(true);
    bar->setDocumentMode(true);
    bar->setUsesScrollButtons(false);
}

QTabWidget* tab_widget::tabs() const
{
    const auto* inner = inner_widget();
    // findChild searches all descendants and gives null when none is found.
    return inner ? inner->findChild<QTabWidget*>() : nullptr;
}

void tab_widget::refresh()
{
    if (auto* container = tabs()) {
        for (int index = 0; index < container->count(); ++index) {
            if (auto* page = qobject_cast<base_widget*>(container->widget(index))) page->refresh();
        }
    }
    update();
}

} // namespace morvek::widgets
