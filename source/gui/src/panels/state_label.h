#pragma once

#include <QString>

#include <optional>
#include <string>

class QLabel;

// What the status and patch-information panels share about showing a state.
namespace morvek::gui::state_label {

// Colour codes of widgets::link_color_style.
inline constexpr int plain = 0;
inline constexpr int good = 1;
inline constexpr int pending = 2;
inline constexpr int bad = 3;

void show(QLabel* label, const QString& text, int colour);

// A component is current only when both versions are known and the same.
bool versions_match(const std::optional<std::string>& expected,
                    const std::optional<std::string>& current);

} // namespace morvek::gui::state_label
