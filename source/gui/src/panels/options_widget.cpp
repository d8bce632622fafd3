/*
 * The tools panel: four buttons with the external-link icon, each of which re-emits its own signal
 * when clicked, then a stretch and the "Replay Theater" button at the bottom.
 */
#include "gui/src/panels/options_widget.h"

#include "widgets/src/picture_icon.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace morvek::gui {

options_widget::options_widget(std::shared_ptr<core::context> context, QWidget* parent)
    : widgets::single_tab_widget(QStringLiteral("Tools"), {}, {}, parent)
    , context_(std::move(context))
{
    auto* layout = inner_layout();
    const QIcon& external = widgets::picture_icon(QStringLiteral(":/ExternalLink"));
    // Takes the signal as a member pointer, so a click on the button emits that signal from this
    // panel.
    const auto add_link = [&](const QString& text, void (options_widget::*signal)()) {
        auto* button = new QPushButton(external, text);
        connect(button, &QPushButton::clicked, this, signal);
        layout->addWidget(button);
    };
    add_link(QStringLiteral("Tech Support"), &options_widget::do_show_help);
    add_link(QStringLiteral("Server Info"), &options_widget::do_show_server_info);
    add_link(QStringLiteral("FAQ"), &options_widget::do_show_faq);
    add_link(QStringLiteral("Rules"), &options_widget::do_show_tos);
    // The stretch pushes the replay button to the bottom of the panel.
    layout->addStretch();

    replay_ = new QPushButton(widgets::picture_icon(QStringLiteral(":/RunClient")),
                              QStringLiteral("Replay Theater"));
    connect(replay_, &QPushButton::clicked, this, &options_widget::do_run_replay);
    layout->addWidget(replay_);
}

} // namespace morvek::gui
