/*
 * Builds the "Detailed Patch Info" panel. Each component version record in the context that is not
 * null gets one grid row with its name, a state label and a version label, followed by the report,
 * rescan and log-folder buttons. The state and version labels are kept in two maps keyed by
 * component id, and set_version_state looks a row up there to update it. The buttons only re-emit
 * their clicks as the widget's signals. The rescan button starts disabled, and every later
 * set_version_state call on a known id enables or disables it, so it follows the last component
 * reported.
 */
#include "gui/src/panels/patch_info_widget.h"

#include "core/src/config/component_version.h"
#include "core/src/config/context.h"
#include "gui/src/panels/state_label.h"
#include "utils/src/text.h"
#include "widgets/src/picture_icon.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvek::gui {

patch_info_widget::patch_info_widget(std::shared_ptr<core::context> context, QWidget* parent)
    : widgets::widget(QStringLiteral("Detailed Patch Info"), {}, Qt::AlignTop, parent)
    , context_(std::move(context))
{
    report_ = new QPushButton(QStringLiteral("Generate a Report File"), this);
    rescan_ = new QPushButton(QStringLiteral("Force game data rescan"), this);

    auto* layout = inner_layout();
    // A null record gets no row and no map entries, so later set_version_state calls for its id
    // change nothing.
    for (const auto& [id, record] : context_->component_versions()) {
        if (!record) continue;
        auto* row = new QWidget();
        auto* grid = new QGridLayout(row);
        // The 1:2:1 stretch gives the state column half the row's width, and the 20-pixel bottom
        // margin spaces the rows apart.
        grid->setContentsMargins(0, 0, 0, 20);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 2);
        grid->setColumnStretch(2, 1);
        grid->addWidget(new QLabel(utils::to_qstring(record->name())), 0, 0,
                        Qt::AlignLeft | Qt::AlignVCenter);
        auto* state = new QLabel(QStringLiteral("Checking..."));
        grid->addWidget(state, 0, 1, Qt::AlignLeft);
        state_labels_[id] = state;
        auto* version = new QLabel(QStringLiteral("N/A"));
        // The version is the server's text: shown as sent, never as markup.
        version->setTextFormat(Qt::PlainText);
        grid->addWidget(version, 0, 2, Qt::AlignLeft);
        version_labels_[id] = version;
        layout->addWidget(row);
    }

    layout->addWidget(report_);
    // Stays disabled until set_version_state learns an expected version for some component.
    rescan_->setEnabled(false);
    layout->addWidget(rescan_);
    auto* logs = new QPushButton(widgets::picture_icon(QStringLiteral(":/ShowFolder")),
                                 QStringLiteral("Open launcher logs folder"));
    layout->addWidget(logs);

    connect(report_, &QPushButton::clicked, this, &patch_info_widget::do_report);
    connect(rescan_, &QPushButton::clicked, this, &patch_info_widget::do_rescan_client);
    connect(logs, &QPushButton::clicked, this, &patch_info_widget::request_open_logs_folder);
}

void patch_info_widget::set_version_state(core::patch_info::client_component_type id,
                                          const std::optional<std::string>& expected,
                                          const std::optional<std::string>& current,
                                          bool is_dirty)
{
    const auto state = state_labels_.find(id);
    const auto version = version_labels_.find(id);
    // Both labels must exist; an id with no row is ignored and leaves the rescan button untouched.
    if (state == state_labels_.end() || version == version_labels_.end()) return;

    // The column is there to tell which version is installed.
    version->second->setText(current ? utils::to_qstring(*current) : QStringLiteral("N/A"));

    // Without an expected version there is nothing to compare against, so the row shows pending
    // and the rescan is withheld.
    if (!expected) {
        state_label::show(state->second, QStringLiteral("Unable to download patch info"),
                          state_label::pending);
        rescan_->setEnabled(false);
        return;
    }
    const bool match = state_label::versions_match(expected, current);
    // A mismatch is bad whether or not the data is dirty, while matching but dirty data is
    // pending. E.g. expected "1.2" and current "1.2" with is_dirty gives "Out of date" in the
    // pending colour, and current "1.1" gives the bad colour.
    if (!match || is_dirty) {
        state_label::show(state->second, QStringLiteral("Out of date"),
                          match ? state_label::pending : state_label::bad);
    } else {
        state_label::show(state->second, QStringLiteral("Ok - Up to date"), state_label::good);
    }
    rescan_->setEnabled(true);
}

} // namespace morvek::gui
