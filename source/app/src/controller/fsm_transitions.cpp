/*
 * Each onTransition unpacks the signal event's arguments with signal_event_arguments and emits
 * `transition` only when both the arity and the types match and its guard passes. Otherwise it
 * returns silently, though the state change itself still happens.
 */
#include "app/src/controller/fsm_transitions.h"

namespace morvek::core::fsm {

transition_base::transition_base(QState* source)
    : QSignalTransition(source)
{
}

// The template constructor arrives here with the signal's signature, which QMetaMethod derives
// from the member pointer.
transition_base::transition_base(const QObject* sender, const char* signal, QState* source)
    : QSignalTransition(sender, signal, source)
{
}

void transition_client_update::onTransition(QEvent* event)
{
    // For example, an event carrying only one argument gives nullopt, and then nothing is emitted.
    const auto arguments = signal_event_arguments<clientupdate_shortdata, bool>(event);
    if (!arguments) return;
    const auto& [data, rescan] = *arguments;
    Q_EMIT transition(data, rescan);
}

void transition_maintenance::onTransition(QEvent* event)
{
    const auto arguments = signal_event_arguments<std::string, bool, bool>(event);
    if (!arguments) return;
    const auto& [message, set_notice, show_dialog] = *arguments;
    Q_EMIT transition(message, set_notice, show_dialog);
}

void transition_net_error::onTransition(QEvent* event)
{
    const auto arguments = signal_event_arguments<std::string>(event);
    if (!arguments) return;
    const auto& [message] = *arguments;
    // An empty network-error message is swallowed rather than passed on.
    if (message.empty()) return;
    Q_EMIT transition(message);
}

void transition_req_account_list::onTransition(QEvent* event)
{
    const auto arguments = signal_event_arguments<std::string, std::string, std::string>(event);
    if (!arguments) return;
    const auto& [user, password, server] = *arguments;
    // Only user and password are checked, so an empty server still passes.
    if (user.empty() || password.empty()) return;
    Q_EMIT transition(user, password, server);
}

void transition_req_token_master::onTransition(QEvent* event)
{
    const auto arguments = signal_event_arguments<std::string, int>(event);
    if (!arguments) return;
    const auto& [uid, aid] = *arguments;
    // An account id of any value, including 0, passes once the uid is non-empty.
    if (uid.empty()) return;
    Q_EMIT transition(uid, aid);
}

void transition_req_token_guest::onTransition(QEvent* event)
{
    const auto arguments = signal_event_arguments<std::string, std::string>(event);
    if (!arguments) return;
    const auto& [user, password] = *arguments;
    if (user.empty() || password.empty()) return;
    Q_EMIT transition(user, password);
}

} // namespace morvek::core::fsm
