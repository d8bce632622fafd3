#pragma once

#include "widgets/src/widget.h"

namespace morvek::gui {

// The "Settings" panel: the game settings page, the companion AI's configuration program and
// the game's sub-folders.
class settings_mini_widget : public widgets::widget
{
    Q_OBJECT

public:
    explicit settings_mini_widget(QWidget* parent = nullptr);

Q_SIGNALS:
    void request_show_main_settings();
    void request_open_companion_config();
    void request_open_vq_folder();
    void request_open_skin_folder();
    void request_open_emblem_folder();
    void request_open_userai_folder();
    void request_open_screenshot_folder();
    void request_open_replay_folder();
    void request_open_chat_folder();
    void request_open_whisper_folder();
};

} // namespace morvek::gui
