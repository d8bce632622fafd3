/*
 * Sets a label's text and its colour style together, and treats two versions as matching only when
 * both are known and equal.
 */
#include "gui/src/panels/state_label.h"

#include "widgets/src/link_color_style.h"

#include <QLabel>

namespace morvek::gui::state_label {

void show(QLabel* label, const QString& text, int colour)
{
    label->setText(text);
    label->setStyleSheet(widgets::link_color_style(colour));
}

bool versions_match(const std::optional<std::string>& expected,
                    const std::optional<std::string>& current)
{
    return expected.has_value() && current.has_value() && *expected == *current;
}

} // namespace morvek::gui::state_label
