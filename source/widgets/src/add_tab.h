#pragma once

#include "widgets/src/tab_widget.h"
#include "widgets/src/widget.h"

#include <QPointer>
#include <QTabWidget>

#include <concepts>
#include <memory>
#include <utility>

namespace morvek::widgets {

// Adds a page to a tab container under the page's own title; the container's tab widget owns it.
template <std::derived_from<widget> Page>
std::pair<int, QPointer<Page>> add_tab(tab_widget* container, std::unique_ptr<Page> page)
{
    const QString title = page->title();
    Page* raw = page.release();
    const int index = container->tabs()->addTab(raw, title);
    return {index, QPointer<Page>(raw)};
}

} // namespace morvek::widgets
