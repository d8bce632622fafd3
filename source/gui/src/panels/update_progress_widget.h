#pragma once

#include "widgets/src/single_tab_widget.h"

#include <QPointer>

#include <cstdint>

class QLabel;
class QProgressBar;

namespace morvek::gui {

// The "Client update" page: the updater's step, its percentage and the bytes moved so far.
class update_progress_widget : public widgets::single_tab_widget
{
    Q_OBJECT

public:
    explicit update_progress_widget(QWidget* parent = nullptr);

    void set_progress(int step_progress_percent, int step, int total_steps,
                      std::int64_t disk_current, std::int64_t disk_total,
                      std::int64_t network_current, std::int64_t network_total);

private:
    QPointer<QProgressBar> step_bar_;
    QPointer<QProgressBar> percent_bar_;
    QPointer<QLabel> step_label_;
    QPointer<QLabel> transfer_label_;
};

} // namespace morvek::gui
