#pragma once

#include "widgets/src/single_tab_widget.h"

#include <QPointer>

#include <memory>

class QPushButton;

namespace morvek::core {
class context;
}

namespace morvek::gui {

// The "Tools" panel: the service's help pages and the replay viewer.
class options_widget : public widgets::single_tab_widget
{
    Q_OBJECT

public:
    explicit options_widget(std::shared_ptr<core::context> context, QWidget* parent = nullptr);

Q_SIGNALS:
    void do_show_help();
    void do_show_server_info();
    void do_show_faq();
    void do_show_tos();
    void do_run_replay();

private:
    std::shared_ptr<core::context> context_;
    QPointer<QPushButton> replay_;
};

} // namespace morvek::gui
