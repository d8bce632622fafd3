#pragma once

// Signal transitions of the controller's state machine that hand the event's arguments to a slot.
// They live with the controller because they need QtStateMachine, which the core layer does not
// link; the namespace stays the one the rest of the program knows them by.

#include "core/src/update/clientupdate_shortdata.h"

#include <QEvent>
#include <QMetaMethod>
#include <QSignalTransition>
#include <QStateMachine>
#include <QVariant>

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace morvek::core::fsm {

// The base of the guarded transitions: a signal transition, built from a signal's member pointer
// as well as from its signature.
class transition_base : public QSignalTransition {
    Q_OBJECT

public:
    explicit transition_base(QState* source = nullptr);
    transition_base(const QObject* sender, const char* signal, QState* source);
    template <typename Object, typename... Args>
    transition_base(const Object* sender, void (Object::*signal)(Args...), QState* source)
        : transition_base(sender, QMetaMethod::fromSignal(signal).methodSignature().constData(), source)
    {
    }
};

// The arguments of a state-machine signal event, when there are exactly as many as expected and
// each holds its parameter's type.
template <typename... Args>
std::optional<std::tuple<Args...>> signal_event_arguments(QEvent* event)
{
    if (event == nullptr || event->type() != QEvent::StateMachineSignal) return std::nullopt;
    const QList<QVariant> values = static_cast<QStateMachine::SignalEvent*>(event)->arguments();
    if (values.size() != static_cast<qsizetype>(sizeof...(Args))) return std::nullopt;
    return [&values]<std::size_t... I>(std::index_sequence<I...>) -> std::optional<std::tuple<Args...>> {
        if (!(values[I].canConvert(QMetaType::fromType<Args>()) && ...)) return std::nullopt;
        return std::tuple<Args...>(qvariant_cast<Args>(values[I])...);
    }(std::index_sequence_for<Args...>{});
}

// Each transition below is taken whenever its trigger arrives; its guard only decides whether
// `transition` hands the arguments on.

class transition_client_update : public transition_base {
    Q_OBJECT

public:
    using transition_base::transition_base;

Q_SIGNALS:
    void transition(morvek::core::clientupdate_shortdata data, bool rescan);

protected:
    void onTransition(QEvent* event) override;
};

class transition_maintenance : public transition_base {
    Q_OBJECT

public:
    using transition_base::transition_base;

Q_SIGNALS:
    void transition(std::string message, bool set_notice, bool show_dialog);

protected:
    void onTransition(QEvent* event) override;
};

// Guard: the message is not empty.
class transition_net_error : public transition_base {
    Q_OBJECT

public:
    using transition_base::transition_base;

Q_SIGNALS:
    void transition(std::string message);

protected:
    void onTransition(QEvent* event) override;
};

// Guard: e-mail and password are not empty; the server may be.
class transition_req_account_list : public transition_base {
    Q_OBJECT

public:
    using transition_base::transition_base;

Q_SIGNALS:
    void transition(std::string user, std::string password, std::string server);

protected:
    void onTransition(QEvent* event) override;
};

// Guard: the user id is not empty.
class transition_req_token_master : public transition_base {
    Q_OBJECT

public:
    using transition_base::transition_base;

Q_SIGNALS:
    void transition(std::string uid, int aid);

protected:
    void onTransition(QEvent* event) override;
};

// Guard: name and password are not empty.
class transition_req_token_guest : public transition_base {
    Q_OBJECT

public:
    using transition_base::transition_base;

Q_SIGNALS:
    void transition(std::string user, std::string password);

protected:
    void onTransition(QEvent* event) override;
};

} // namespace morvek::core::fsm
