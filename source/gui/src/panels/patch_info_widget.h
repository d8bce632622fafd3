#pragma once

#include "core/src/patch_info/patch_info.h"
#include "widgets/src/widget.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace morvek::core {
class context;
}

namespace morvek::gui {

// The "Detailed Patch Info" panel: the update state and version of each client component, the
// report, a forced rescan of the game data and the log folder.
class patch_info_widget : public widgets::widget
{
    Q_OBJECT

public:
    // One row per component version record the context holds at this time.
    explicit patch_info_widget(std::shared_ptr<core::context> context, QWidget* parent = nullptr);

    // The rescan is offered once the expected versions are known, i.e. it follows the last
    // component reported.
    void set_version_state(core::patch_info::client_component_type id,
                           const std::optional<std::string>& expected,
                           const std::optional<std::string>& current, bool is_dirty);

Q_SIGNALS:
    void do_report();
    void do_rescan_client();
    void request_open_logs_folder();

private:
    std::shared_ptr<core::context> context_;
    std::map<core::patch_info::client_component_type, QLabel*> state_labels_;
    std::map<core::patch_info::client_component_type, QLabel*> version_labels_;
    QPointer<QPushButton> report_;
    QPointer<QPushButton> rescan_;
};

} // namespace morvek::gui
