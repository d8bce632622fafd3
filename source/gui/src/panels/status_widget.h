#pragma once

#include "core/src/patch_info/patch_info.h"
#include "widgets/src/widget.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QTextEdit;

namespace morvek::widgets {
class resourceless_document;
}

namespace morvek::core {
class context;
}

namespace morvek::gui {

// The "Status" panel: the game servers' states, the client components' states and the
// service's notice.
class status_widget : public widgets::widget
{
    Q_OBJECT

public:
    explicit status_widget(std::shared_ptr<core::context> context, QWidget* parent = nullptr);

    void set_client_status(core::patch_info::client_component_type id,
                           const std::optional<std::string>& expected,
                           const std::optional<std::string>& current, bool is_dirty);
    void set_server_status(core::patch_info::server_type id, core::patch_info::online_status status);
    // The notice may carry markup, which the service means to be shown as such, within the
    // markup budget.
    void set_news(core::patch_info::server_modes mode, const std::string& message);

private:
    std::shared_ptr<core::context> context_;
    QPointer<QTextEdit> news_;
    QPointer<widgets::resourceless_document> notice_;
    std::map<core::patch_info::server_type, QLabel*> server_labels_;
    std::map<core::patch_info::client_component_type, QLabel*> client_labels_;
};

} // namespace morvek::gui
