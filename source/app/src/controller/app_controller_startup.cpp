// The warnings the controller queues at start, and the answers to them.

#include "app/src/controller/app_controller.h"

#include "app/src/controller/startup_checks.h"
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/system/sysinfo.h"
#include "gui/src/main_window.h"
#include "utils/src/log/log.h"

namespace morvek::app {

// The message id is ignored: every Close button emits fsm_done, whichever warning it belongs to.
void app_controller::close_launcher(const widgets::message_id&)
{
    Q_EMIT fsm_done();
}

// The current OS version is recorded as accepted and saved at once, before the message closes.
void app_controller::accept_unsupported_os(const widgets::message_id& id)
{
    auto* config = context_->configuration();
    config->set_unsupported_os(context_->sysinfo()->os_version());
    config->save();
    if (main_window_) main_window_->close_message(id);
}

// Without a window, nothing is checked, not even the settings problems. An injected startup_probe_
// replaces startup::gather when set. Each warning gets its own message with a shared Close button,
// and only the unsupported-OS warning gives its first button an action.
void app_controller::run_startup_checks()
{
    if (!main_window_) return;
    const auto facts = startup_probe_ ? startup_probe_(*context_) : startup::gather(*context_);
    if (startup::shows_unsupported_badge(facts)) main_window_->set_unsupported_setup(true);

    const gui::message_button close{"Close", [this](const widgets::message_id& id) { close_launcher(id); }};
    for (const auto& warning : startup::warnings(facts)) {
        gui::message_button first{warning.first_button, std::nullopt};
        if (warning.kind == startup::warning_kind::unsupported_os) {
            first.callback = [this](const widgets::message_id& id) { accept_unsupported_os(id); };
        }
        main_window_->show_message(warning.title, warning.text, first, close);
    }
    report_settings_problems();
}

// run_startup_checks calls this only after its window check. Empty text means no problem, so
// nothing is logged or shown. Otherwise each problem is logged on its own line and one message
// gathers them all.
void app_controller::report_settings_problems()
{
    // The start has loaded the settings and saved them once: what failed is known by now.
    const auto& problems = context_->configuration()->file_problems();
    const auto text = startup::settings_problems_text(problems);
    if (text.empty()) return;
    for (const auto& problem : problems) MORVEK_LOG_WARNING("Settings at start: {}", problem);
    main_window_->show_message("Warning", text, gui::message_button{"Ok", std::nullopt});
}

} // namespace morvek::app
