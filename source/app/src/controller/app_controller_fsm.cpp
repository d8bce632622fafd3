// The controller's state machine: its states, in the order they are made, and every transition.

#include "app/src/controller/app_controller.h"
#include "app/src/controller/fsm_transitions.h"
#include "utils/src/log/log.h"

#include <QCoreApplication>
#include <QFinalState>
#include <QState>
#include <QStateMachine>

namespace morvek::app {
namespace {

// Each state gets its object name, which the entry log below prints. A null parent leaves the
// state for QStateMachine::addState to take in.
QState* make_state(const char* name, QState* parent)
{
    auto* state = new QState(parent);
    state->setObjectName(QLatin1String(name));
    return state;
}

} // namespace

// Wires a transition of a custom type whose own signal runs the handler, so the handler gets the
// trigger's arguments. A state's entered signal carries none. Because the slot hangs on this one
// transition, reaching the same target by another route does not run it.
template <typename Transition, typename Signal, typename Slot>
void app_controller::add_guarded_transition(QState* source, Signal trigger, QState* target, Slot slot)
{
    // The transition listens for trigger on this controller; addTransition below gives its
    // ownership to the source state.
    auto* transition = new Transition(this, trigger, nullptr);
    transition->setTargetState(target);
    source->addTransition(transition);
    connect(transition, &Transition::transition, this, slot);
}

void app_controller::build_state_machine()
{
    using namespace core::fsm;

    // state_running_ is built first because every working state is its child, while state_initial_
    // and state_final_ sit beside it at the machine's top level. One parent lets a single fsm_done
    // transition on it end the run from whichever child is active.
    state_running_ = make_state("state_running", nullptr);
    state_initial_ = make_state("state_initial", nullptr);
    state_fetch_patch_info_ = make_state("state_fetch_patch_info", state_running_);
    state_client_update_ = make_state("state_client_update", state_running_);
    state_req_account_list_ = make_state("state_req_account_list", state_running_);
    state_req_token_guest_ = make_state("state_req_token_guest", state_running_);
    state_req_token_master_ = make_state("state_req_token_master", state_running_);
    state_login_ = make_state("state_login", state_running_);
    state_account_list_ = make_state("state_account_list", state_running_);
    state_maintenance_ = make_state("state_maintenance", state_running_);
    state_network_error_ = make_state("state_network_error", state_running_);
    state_outdated_ = make_state("state_outdated", state_running_);
    // Entering this final state at the top level finishes the machine.
    state_final_ = new QFinalState();
    state_final_->setObjectName(QStringLiteral("state_final"));

    machine_->addState(state_initial_);
    machine_->addState(state_running_);
    machine_->addState(state_final_);
    // Entering state_running_ descends into state_fetch_patch_info_, so the run begins by asking
    // the server for patch info.
    state_running_->setInitialState(state_fetch_patch_info_);
    machine_->setInitialState(state_initial_);

    // The machine's finished signal ends the application's event loop, so reaching state_final_
    // closes the launcher.
    connect(machine_.get(), &QStateMachine::finished, QCoreApplication::instance(), &QCoreApplication::quit);

    // A support log shows the road the run took.
    for (auto* state : machine_->findChildren<QAbstractState*>()) {
        // This loop must come after the addState calls: findChildren searches recursively from the
        // machine and finds the nested states only once they hang under it. Passing state as the
        // context object ties each connection's life to its state.
        connect(state, &QAbstractState::entered, state,
                [state] { MORVEK_LOG_DEBUG("Entered {}", state->objectName().toStdString()); });
    }

    // Plain entered and exited hooks suit handlers that need no event arguments; the handlers that
    // do need them are attached per transition further down.
    connect(state_fetch_patch_info_, &QState::entered, this, &app_controller::enter_fsm_fetch_patch_info);
    connect(state_fetch_patch_info_, &QState::exited, this, &app_controller::exit_fsm_fetch_patch_info);
    // However the update state is left, whether to login, outdated, maintenance or network error,
    // the home page comes back.
    connect(state_client_update_, &QState::exited, this, &app_controller::show_home_page);
    connect(state_login_, &QState::entered, this, &app_controller::enter_fsm_login);
    connect(state_login_, &QState::exited, this, &app_controller::exit_fsm_login);
    connect(state_account_list_, &QState::entered, this, &app_controller::enter_fsm_account_list);
    connect(state_outdated_, &QState::entered, this, &app_controller::enter_fsm_outdated);
    // Both token states share one exit handler.
    connect(state_req_token_master_, &QState::exited, this, &app_controller::exit_fsm_req_token);
    connect(state_req_token_guest_, &QState::exited, this, &app_controller::exit_fsm_req_token);

    const auto self = this;
    // An eventless transition: state_initial_ is left at once for state_running_.
    state_initial_->addTransition(state_running_);
    // Set on the parent, so fsm_done ends the run from any working state, including maintenance
    // and outdated.
    state_running_->addTransition(self, &app_controller::fsm_done, state_final_);

    // From here on each state lists only the events it reacts to. A signal with no transition from
    // the active state is ignored, so a late reply cannot move the machine. Maintenance and
    // outdated get no outgoing transitions of their own and are left only through fsm_done.
    state_fetch_patch_info_->addTransition(self, &app_controller::fsm_outdated, state_outdated_);
    add_guarded_transition<transition_maintenance>(state_fetch_patch_info_, &app_controller::fsm_maintenance,
                                                   state_maintenance_, &app_controller::enter_fsm_maintenance);
    add_guarded_transition<transition_net_error>(state_fetch_patch_info_, &app_controller::fsm_network_error,
                                                 state_network_error_, &app_controller::enter_fsm_network_error);
    add_guarded_transition<transition_client_update>(state_fetch_patch_info_,
                                                     &app_controller::fsm_start_client_update,
                                                     state_client_update_,
                                                     &app_controller::enter_fsm_start_client_update);

    state_client_update_->addTransition(self, &app_controller::fsm_client_updated, state_login_);
    state_client_update_->addTransition(self, &app_controller::fsm_client_update_failed, state_outdated_);
    add_guarded_transition<transition_maintenance>(state_client_update_, &app_controller::fsm_maintenance,
                                                   state_maintenance_, &app_controller::enter_fsm_maintenance);
    add_guarded_transition<transition_net_error>(state_client_update_, &app_controller::fsm_network_error,
                                                 state_network_error_, &app_controller::enter_fsm_network_error);

    state_req_account_list_->addTransition(self, &app_controller::fsm_rec_account_list, state_account_list_);
    state_req_account_list_->addTransition(self, &app_controller::fsm_outdated, state_outdated_);
    // fsm_restart_session targets state_fetch_patch_info_ directly, so its entry handler runs
    // again and the session starts over from the patch-info request.
    state_req_account_list_->addTransition(self, &app_controller::fsm_restart_session, state_fetch_patch_info_);
    add_guarded_transition<transition_maintenance>(state_req_account_list_, &app_controller::fsm_maintenance,
                                                   state_maintenance_, &app_controller::enter_fsm_maintenance);
    add_guarded_transition<transition_net_error>(state_req_account_list_, &app_controller::fsm_network_error,
                                                 state_network_error_, &app_controller::enter_fsm_network_error);

    // A game that did not start returns to the account list, not to login, so the player keeps the
    // accounts already fetched.
    state_req_token_guest_->addTransition(self, &app_controller::fsm_game_start_failed, state_account_list_);
    state_req_token_guest_->addTransition(self, &app_controller::fsm_outdated, state_outdated_);
    state_req_token_guest_->addTransition(self, &app_controller::fsm_restart_session, state_fetch_patch_info_);
    add_guarded_transition<transition_maintenance>(state_req_token_guest_, &app_controller::fsm_maintenance,
                                                   state_maintenance_, &app_controller::enter_fsm_maintenance);
    add_guarded_transition<transition_net_error>(state_req_token_guest_, &app_controller::fsm_network_error,
                                                 state_network_error_, &app_controller::enter_fsm_network_error);

    state_req_token_master_->addTransition(self, &app_controller::fsm_game_start_failed, state_account_list_);
    state_req_token_master_->addTransition(self, &app_controller::fsm_outdated, state_outdated_);
    state_req_token_master_->addTransition(self, &app_controller::fsm_restart_session, state_fetch_patch_info_);
    add_guarded_transition<transition_maintenance>(state_req_token_master_, &app_controller::fsm_maintenance,
                                                   state_maintenance_, &app_controller::enter_fsm_maintenance);
    add_guarded_transition<transition_net_error>(state_req_token_master_, &app_controller::fsm_network_error,
                                                 state_network_error_, &app_controller::enter_fsm_network_error);

    // Only the login state can request the account list, and it also allows an update check.
    add_guarded_transition<transition_req_account_list>(state_login_, &app_controller::fsm_req_account_list,
                                                        state_req_account_list_,
                                                        &app_controller::enter_fsm_req_account_list);
    add_guarded_transition<transition_client_update>(state_login_, &app_controller::fsm_start_client_update,
                                                     state_client_update_,
                                                     &app_controller::enter_fsm_start_client_update);

    // Logging out returns to login, whose entry handler clears the account list and the account
    // info panel.
    state_account_list_->addTransition(self, &app_controller::fsm_logout, state_login_);
    add_guarded_transition<transition_req_token_master>(state_account_list_, &app_controller::fsm_req_token_master,
                                                        state_req_token_master_,
                                                        &app_controller::enter_fsm_req_token_master);
    add_guarded_transition<transition_req_token_guest>(state_account_list_, &app_controller::fsm_req_token_guest,
                                                       state_req_token_guest_,
                                                       &app_controller::enter_fsm_req_token_guest);
    add_guarded_transition<transition_client_update>(state_account_list_, &app_controller::fsm_start_client_update,
                                                     state_client_update_,
                                                     &app_controller::enter_fsm_start_client_update);

    // The network-error state is left through the message's buttons: Retry restarts the session
    // and Cancel moves to maintenance.
    state_network_error_->addTransition(self, &app_controller::fsm_restart_session, state_fetch_patch_info_);
    add_guarded_transition<transition_maintenance>(state_network_error_, &app_controller::fsm_maintenance,
                                                   state_maintenance_, &app_controller::enter_fsm_maintenance);
}

} // namespace morvek::app
