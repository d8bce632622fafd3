/*
 * Shows update progress as two bars and two labels stacked in a vertically centred column. Both
 * bars start at range 0 to 0, which Qt draws as a busy indicator, until set_progress gives them
 * real ranges. After that the step bar counts steps and the percent bar runs from 0 to 100. The
 * transfer label shows network and disk byte counts, formatted with the system's number locale.
 */
#include "gui/src/panels/update_progress_widget.h"

#include "utils/src/format.h"
#include "utils/src/format_size.h"
#include "utils/src/text.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace morvek::gui {

update_progress_widget::update_progress_widget(QWidget* parent)
    : widgets::single_tab_widget(QStringLiteral("Client update"), {}, {}, parent)
{
    inner_layout()->setContentsMargins(40, 40, 40, 40);

    step_bar_ = new QProgressBar();
    step_label_ = new QLabel(QStringLiteral("-"));
    percent_bar_ = new QProgressBar();
    transfer_label_ = new QLabel(QStringLiteral("-"));
    for (auto* bar : {step_bar_.data(), percent_bar_.data()}) {
        bar->setRange(0, 0);
        bar->setValue(0);
    }

    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    // The stretches above and below keep the column vertically centred in the page.
    layout->addStretch();
    layout->addWidget(step_bar_);
    layout->addWidget(step_label_);
    layout->addWidget(percent_bar_);
    layout->addWidget(transfer_label_);
    layout->addStretch();
    inner_layout()->addWidget(column);
}

void update_progress_widget::set_progress(int step_progress_percent, int step, int total_steps,
                                          std::int64_t disk_current, std::int64_t disk_total,
                                          std::int64_t network_current,
                                          std::int64_t network_total)
{
    // A total_steps of 0 sets the range back to 0 to 0, so the step bar returns to the busy
    // display.
    step_bar_->setRange(0, total_steps);
    step_bar_->setValue(step);
    step_label_->setText(utils::to_qstring(utils::format("Step {} / {}", step, total_steps)));
    percent_bar_->setRange(0, 100);
    // The percent bar's range is fixed at 0 to 100, so the caller must report the step's progress
    // as a percentage.
    percent_bar_->setValue(step_progress_percent);

    // The system's locale may change while the launcher runs; it is read anew for every report.
    const std::locale locale = utils::system_number_locale();
    const auto size = [&locale](std::int64_t value) {
        // Every byte count goes through the same formatting with the unit "B", so all four figures
        // on the label look alike.
        return utils::format_size(value, "B", 1, 6, 2, locale);
    };
    transfer_label_->setText(utils::to_qstring(
        utils::format("Network: {} / {} - Disk: {} / {}", size(network_current),
                      size(network_total), size(disk_current), size(disk_total))));
}

} // namespace morvek::gui
