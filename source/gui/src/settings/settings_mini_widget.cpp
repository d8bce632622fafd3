/*
 * Builds the Settings panel as a two-column grid, with labels on the left and buttons on the
 * right. Each button is connected to one of the widget's own parameterless signals, so a click
 * only emits a request and other code acts on it. The folder buttons come from a table of text and
 * signal pairs and are placed in one loop from row 3 on, below a separator.
 */
#include "gui/src/settings/settings_mini_widget.h"

#include "widgets/src/picture_icon.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace morvek::gui {
namespace {

using request = void (settings_mini_widget::*)();

// One folder button: its Latin-1 label and the member signal its click emits.
struct folder_button {
    const char* text;
    request signal;
};

} // namespace

settings_mini_widget::settings_mini_widget(QWidget* parent)
    : widgets::widget(QStringLiteral("Settings"), {}, Qt::AlignTop, parent)
{
    auto* grid_widget = new QWidget();
    auto* grid = new QGridLayout(grid_widget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(0, 0);
    // Only the button column takes spare width, so the buttons widen while the labels keep their
    // natural size.
    grid->setColumnStretch(1, 1);

    // The same folder icon is used for the companion configuration button and every folder button.
    const QIcon& folder_icon = widgets::picture_icon(QStringLiteral(":/ShowFolder"));
    const auto add_button = [&](int row, QPushButton* button, request signal) {
        // clicked carries a bool, which is dropped because each target signal takes no arguments.
        connect(button, &QPushButton::clicked, this, signal);
        grid->addWidget(button, row, 1);
    };

    grid->addWidget(new QLabel(QStringLiteral("Open settings:")), 0, 0);
    add_button(0, new QPushButton(QStringLiteral("Graphics / Sound / Game Settings")),
               &settings_mini_widget::request_show_main_settings);
    add_button(1, new QPushButton(folder_icon, QStringLiteral("Companion AI configuration")),
               &settings_mini_widget::request_open_companion_config);

    auto* line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The separator fills row 2 across both columns.
    grid->addWidget(line, 2, 0, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("Open folders:")), 3, 0);
    const std::array folders{
        folder_button{"Game folder", &settings_mini_widget::request_open_vq_folder},
        folder_button{"Custom skins folder (Skin)", &settings_mini_widget::request_open_skin_folder},
        folder_button{"Guild emblems folder (emblem)",
                      &settings_mini_widget::request_open_emblem_folder},
        folder_button{"Companion custom AI folder (AI/USER_AI)",
                      &settings_mini_widget::request_open_userai_folder},
        folder_button{"Saved screnshots folder (ScreenShot)",
                      &settings_mini_widget::request_open_screenshot_folder},
        folder_button{"Saved replays folder (Replay)",
                      &settings_mini_widget::request_open_replay_folder},
        folder_button{"Saved chat logs folder (Chat)",
                      &settings_mini_widget::request_open_chat_folder},
        folder_button{"Saved private chat logs folder (Whisper)",
                      &settings_mini_widget::request_open_whisper_folder},
    };
    // Starting at row 3 puts the first folder button beside the "Open folders:" label; the eight
    // entries fill rows 3 to 10.
    int row = 3;
    for (const auto& entry : folders) {
        // The table's texts are plain char literals, hence fromLatin1.
        add_button(row++, new QPushButton(folder_icon, QString::fromLatin1(entry.text)),
                   entry.signal);
    }

    inner_layout()->addWidget(grid_widget);
}

} // namespace morvek::gui
