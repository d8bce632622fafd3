#pragma once

#include "widgets/src/stack_widget.h"

#include <QPointer>
#include <QWidget>

#include <concepts>
#include <memory>
#include <utility>

namespace morvek::widgets {

// Adds an ordinary page to a page stack, which owns it from then on. The page joins the history,
// so the stack can come back to it when the last message closes.
template <std::derived_from<QWidget> Page>
std::pair<int, QPointer<Page>> add_page(stack_widget* stack, std::unique_ptr<Page> page)
{
    Page* raw = page.release();
    stack->push_history(raw);
    const int index = stack->addWidget(raw);
    return {index, QPointer<Page>(raw)};
}

} // namespace morvek::widgets
