// The controller's state machine on its own: its shape (states, transitions, the handlers wired to
// them) and how it moves. The controller's handlers are taken off before it runs, so nothing is
// sent anywhere; a recorder listens where they were, in the order the machine calls them.

#include "app/src/controller/app_controller.h"
#include "app/src/controller/fsm_transitions.h"
#include "support/api_test_support.h"
#include "support/app_fixture.h"
#include "support/temp_context.h"
#include "support/wait_bounds.h"

#include "core/src/update/clientupdate_shortdata.h"

#include <QAbstractTransition>
#include <QCoreApplication>
#include <QFinalState>
#include <QSignalTransition>
#include <QState>
#include <QStateMachine>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using morvek::app::app_controller;
using namespace morvek::core::fsm;

// Every wait in this file is bounded by the shared test bound, so a machine that never reaches the
// awaited state fails its test instead of hanging it.
constexpr int wait_ms = morvek::test::must_happen_within_ms;

// Builds an update summary from one revision: summary("r9") gives game revision "r9" and launcher
// revision "l-r9". The recorder writes only the game revision, so only "r9" can show up in the
// expected records.
morvek::core::clientupdate_shortdata summary(const std::string& revision)
{
    morvek::core::clientupdate_shortdata data;
    data.gamedata_rev = revision;
    data.launcherdata_rev = "l-" + revision;
    return data;
}

// Wraps text in double quotes so an empty argument still shows in a record: quoted("") yields two
// quote marks, which is how a login row with no server is told apart from one with a server.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Spells a bool the way the expected record strings spell it, so records compare as plain strings.
std::string flag(bool value)
{
    return value ? "true" : "false";
}

// One event of the machine: its name and how to emit it.
struct event {
    // Matches the controller's signal name; the shape tables, the paths and the drop rows look
    // events up by this text.
    std::string name;
    // Emits the signal on whichever controller it is given, so one table serves every fixture.
    std::function<void(app_controller&)> emit;
};

// The events with arguments that every guard lets through.
const std::vector<event>& all_events()
{
    // Built once on first call and kept for the program. The arguments are all non-empty so that
    // no guard holds back a transition's handler. There are fifteen events; fsm_rec_token has no
    // transition in the table below, so every drop row drops it.
    static const std::vector<event> events{
        {"fsm_network_error", [](app_controller& c) { Q_EMIT c.fsm_network_error("No route"); }},
        {"fsm_maintenance", [](app_controller& c) { Q_EMIT c.fsm_maintenance("Closed", true, true); }},
        {"fsm_outdated", [](app_controller& c) { Q_EMIT c.fsm_outdated(); }},
        {"fsm_start_client_update", [](app_controller& c) { Q_EMIT c.fsm_start_client_update(summary("r9"), false); }},
        {"fsm_client_updated", [](app_controller& c) { Q_EMIT c.fsm_client_updated(); }},
        {"fsm_client_update_failed", [](app_controller& c) { Q_EMIT c.fsm_client_update_failed(); }},
        {"fsm_req_account_list", [](app_controller& c) { Q_EMIT c.fsm_req_account_list("a@b.test", "pw", "s"); }},
        {"fsm_rec_account_list", [](app_controller& c) { Q_EMIT c.fsm_rec_account_list(); }},
        {"fsm_logout", [](app_controller& c) { Q_EMIT c.fsm_logout(); }},
        {"fsm_req_token_master", [](app_controller& c) { Q_EMIT c.fsm_req_token_master("uid1", 7); }},
        {"fsm_req_token_guest", [](app_controller& c) { Q_EMIT c.fsm_req_token_guest("guest", "gpw"); }},
        {"fsm_restart_session", [](app_controller& c) { Q_EMIT c.fsm_restart_session(); }},
        {"fsm_rec_token", [](app_controller& c) { Q_EMIT c.fsm_rec_token(); }},
        {"fsm_game_start_failed", [](app_controller& c) { Q_EMIT c.fsm_game_start_failed(); }},
        {"fsm_done", [](app_controller& c) { Q_EMIT c.fsm_done(); }},
    };
    // Returns the static table by reference; callers iterate it in this order, so the drop test
    // emits events in this order.
    return events;
}

// A linear search by name over the event table.
const event& event_named(const std::string& name)
{
    for (const auto& e : all_events()) {
        if (e.name == name) return e;
    }
    // An unknown name throws, so a misspelt path or row fails loudly instead of emitting nothing.
    throw std::logic_error("no event " + name);
}

// How to reach each state from the start, by events that pass every guard.
std::vector<std::string> path_to(const std::string& state)
{
    // Each path starts where start() leaves the machine, in state_fetch_patch_info, so that state
    // needs no events. The events are emitted in list order; for example, state_account_list goes
    // through client update, login and the account-list request first.
    if (state == "state_fetch_patch_info") return {};
    if (state == "state_client_update") return {"fsm_start_client_update"};
    if (state == "state_login") return {"fsm_start_client_update", "fsm_client_updated"};
    if (state == "state_req_account_list")
        return {"fsm_start_client_update", "fsm_client_updated", "fsm_req_account_list"};
    if (state == "state_account_list")
        return {"fsm_start_client_update", "fsm_client_updated", "fsm_req_account_list", "fsm_rec_account_list"};
    if (state == "state_req_token_master")
        return {"fsm_start_client_update", "fsm_client_updated", "fsm_req_account_list", "fsm_rec_account_list",
                "fsm_req_token_master"};
    if (state == "state_req_token_guest")
        return {"fsm_start_client_update", "fsm_client_updated", "fsm_req_account_list", "fsm_rec_account_list",
                "fsm_req_token_guest"};
    // The three error states are each reached in one step from the fetch state.
    if (state == "state_maintenance") return {"fsm_maintenance"};
    if (state == "state_network_error") return {"fsm_network_error"};
    if (state == "state_outdated") return {"fsm_outdated"};
    // state_initial, state_running and state_final have no path here; asking for them throws.
    throw std::logic_error("no path to " + state);
}

// A controller whose machine runs without its handlers, with a recorder in their place.
class machine_fixture {
public:
    // setup is declared before controller, so the temporary context exists before the controller
    // is built from it. The handlers come off before the recorder connects, so from here on the
    // machine calls only the recorder.
    machine_fixture()
        : controller(setup.context())
    {
        take_off_handlers();
        listen();
    }

    // A finished machine has asked the application to quit; that must not reach the next test.
    ~machine_fixture() { morvek::test::drop_quit_request(); }

    // The machine is owned by the controller; this only hands it out by reference.
    QStateMachine& machine() { return *controller.machine(); }

    // Defaults to the base state type so that both plain and final states can be found by name.
    template <typename T = QAbstractState>
    T* state(const std::string& name)
    {
        // findChild searches recursively, so states nested under state_running are found too. It
        // returns null for an unknown name or when the state is not of type T.
        return machine().findChild<T*>(QString::fromStdString(name));
    }

    // The machine takes its first steps from the event loop, not inside start(). So the wait lets
    // it go from state_initial through state_running into its first child. The result is false if
    // it does not get there within the bound.
    bool start()
    {
        machine().start();
        return QTest::qWaitFor([this] { return current() == "state_fetch_patch_info"; }, wait_ms);
    }

    // The name of the active state, as the shared helper reports it.
    std::string current() { return morvek::test::active_state(machine()); }

    // Fails early if the machine never got started. Otherwise it emits the path's events back to
    // back and checks the state right after, with no wait. That relies on each transition being
    // taken while its signal is emitted, which the order test below also shows.
    bool go_to(const std::string& target)
    {
        if (!start()) return false;
        for (const auto& name : path_to(target)) event_named(name).emit(controller);
        // Clears what the path itself recorded, so each test sees only the exits, handler calls
        // and entries that its own trigger causes.
        records.clear();
        return current() == target;
    }

    morvek::test::temp_context setup;
    app_controller controller;
    // In the order the machine emits them: an exit, then the transition's handler signal if its
    // guard let it through, then an entry.
    std::vector<std::string> records;

private:
    // Takes off each handler where the controller put it, so the test knows the wiring; anything
    // left connected to the controller is wiring this table does not know.
    void take_off_handlers()
    {
        using handler = void (app_controller::*)();
        // One row per handler the controller is expected to wire: the state's name, true for its
        // entered signal or false for its exited signal, and the controller slot.
        // exit_fsm_req_token appears twice because both token states share it. show_home_page is
        // expected on leaving the client update.
        const std::vector<std::tuple<std::string, bool, handler>> state_handlers{
            {"state_fetch_patch_info", true, &app_controller::enter_fsm_fetch_patch_info},
            {"state_fetch_patch_info", false, &app_controller::exit_fsm_fetch_patch_info},
            {"state_client_update", false, &app_controller::show_home_page},
            {"state_login", true, &app_controller::enter_fsm_login},
            {"state_login", false, &app_controller::exit_fsm_login},
            {"state_account_list", true, &app_controller::enter_fsm_account_list},
            {"state_req_token_master", false, &app_controller::exit_fsm_req_token},
            {"state_req_token_guest", false, &app_controller::exit_fsm_req_token},
            {"state_outdated", true, &app_controller::enter_fsm_outdated},
        };
        // disconnect returns true only if that exact state, signal and slot connection existed. So
        // success both proves the wiring and removes it.
        for (const auto& [name, entered, method] : state_handlers) {
            auto* s = state(name);
            const bool found = entered ? QObject::disconnect(s, &QAbstractState::entered, &controller, method)
                                       : QObject::disconnect(s, &QAbstractState::exited, &controller, method);
            // A missing handler adds a fault such as "state_login entered handler missing; ".
            // Every fault ends with "; ", so several can be read from one string.
            wiring_faults += found ? "" : name + (entered ? " entered" : " exited") + " handler missing; ";
        }

        // findChildren returns every instance of a transition class, and each one must carry the
        // slot. transition_maintenance, for example, appears once for each of the five states that
        // lead to maintenance.
        for (auto* t : machine().findChildren<transition_client_update*>()) {
            take_off(t, &transition_client_update::transition, &app_controller::enter_fsm_start_client_update);
        }
        for (auto* t : machine().findChildren<transition_maintenance*>()) {
            take_off(t, &transition_maintenance::transition, &app_controller::enter_fsm_maintenance);
        }
        for (auto* t : machine().findChildren<transition_net_error*>()) {
            take_off(t, &transition_net_error::transition, &app_controller::enter_fsm_network_error);
        }
        for (auto* t : machine().findChildren<transition_req_account_list*>()) {
            take_off(t, &transition_req_account_list::transition, &app_controller::enter_fsm_req_account_list);
        }
        for (auto* t : machine().findChildren<transition_req_token_master*>()) {
            take_off(t, &transition_req_token_master::transition, &app_controller::enter_fsm_req_token_master);
        }
        for (auto* t : machine().findChildren<transition_req_token_guest*>()) {
            take_off(t, &transition_req_token_guest::transition, &app_controller::enter_fsm_req_token_guest);
        }

        // A sweep over all the machine's descendants, states and transitions alike. A null signal
        // and a null method together cut every connection from that object to the controller, and
        // the call returns true if there was any. So any remaining handler the tables do not name
        // becomes a fault.
        for (auto* object : machine().findChildren<QObject*>()) {
            // This cuts only connections that end at the controller. The controller's own signals,
            // which trigger the transitions, start at the controller and are left alone.
            if (QObject::disconnect(object, static_cast<const char*>(nullptr), &controller, static_cast<const char*>(nullptr))) {
                wiring_faults += object->objectName().toStdString() + " has another handler; ";
            }
        }
    }

    // Shared by the six transition loops above. It infers the signal and slot types from its
    // arguments, so each class's own transition signal can be passed.
    template <typename Transition, typename Signal, typename Slot>
    void take_off(Transition* t, Signal signal, Slot slot)
    {
        // A transition that lacks its slot is reported by the name of its source state, since the
        // transition objects themselves carry no names.
        if (!QObject::disconnect(t, signal, &controller, slot)) {
            wiring_faults += t->sourceState()->objectName().toStdString() + " transition slot missing; ";
        }
    }

    // Connects the recorder where the handlers were taken off, without a context object. Each
    // record goes into records as it happens, so the entries keep the machine's call order.
    void listen()
    {
        for (auto* s : machine().findChildren<QAbstractState*>()) {
            // The name is copied into the lambdas, so records need no further access to the state
            // object.
            const auto name = s->objectName().toStdString();
            QObject::connect(s, &QAbstractState::entered, [this, name] { records.push_back("enter " + name); });
            QObject::connect(s, &QAbstractState::exited, [this, name] { records.push_back("exit " + name); });
        }
        for (auto* t : machine().findChildren<transition_client_update*>()) {
            // Only the game revision and the rescan flag are recorded. For example, summary("r1")
            // with no rescan gives "client_update(r1, false)".
            QObject::connect(t, &transition_client_update::transition, [this](const auto& data, bool rescan) {
                records.push_back("client_update(" + data.gamedata_rev + ", " + flag(rescan) + ")");
            });
        }
        for (auto* t : machine().findChildren<transition_maintenance*>()) {
            QObject::connect(t, &transition_maintenance::transition,
                             [this](const std::string& message, bool set_notice, bool show_dialog) {
                                 records.push_back("maintenance(" + quoted(message) + ", " + flag(set_notice) +
                                                   ", " + flag(show_dialog) + ")");
                             });
        }
        for (auto* t : machine().findChildren<transition_net_error*>()) {
            QObject::connect(t, &transition_net_error::transition, [this](const std::string& message) {
                records.push_back("network_error(" + quoted(message) + ")");
            });
        }
        for (auto* t : machine().findChildren<transition_req_account_list*>()) {
            QObject::connect(t, &transition_req_account_list::transition,
                             [this](const std::string& user, const std::string& password, const std::string& server) {
                                 records.push_back("req_account_list(" + quoted(user) + ", " + quoted(password) +
                                                   ", " + quoted(server) + ")");
                             });
        }
        for (auto* t : machine().findChildren<transition_req_token_master*>()) {
            QObject::connect(t, &transition_req_token_master::transition, [this](const std::string& uid, int aid) {
                records.push_back("req_token_master(" + quoted(uid) + ", " + std::to_string(aid) + ")");
            });
        }
        for (auto* t : machine().findChildren<transition_req_token_guest*>()) {
            QObject::connect(t, &transition_req_token_guest::transition,
                             [this](const std::string& user, const std::string& password) {
                                 records.push_back("req_token_guest(" + quoted(user) + ", " + quoted(password) + ")");
                             });
        }
    }

public:
    // Empty exactly when each table handler was found where the table puts it and nothing else was
    // connected to the controller.
    std::string wiring_faults;
};

// --- the shape of the machine -------------------------------------------------------------------

TEST(controller_fsm_shape, states_in_order_with_their_parents)
{
    // Builds the controller without the fixture, so the shape is checked with the real handlers
    // still wired.
    morvek::test::temp_context setup;
    app_controller controller(setup.context());
    auto& machine = *controller.machine();

    // Qt lists children in the order they were given their parent, so this checks the order in
    // which states were added, not the order in which they were made.
    const auto top = machine.findChildren<QAbstractState*>(Qt::FindDirectChildrenOnly);
    std::vector<std::string> top_names;
    for (auto* s : top) top_names.push_back(s->objectName().toStdString());
    // Made running first, but added to the machine in this order.
    EXPECT_EQ(top_names, (std::vector<std::string>{"state_initial", "state_running", "state_final"}));

    auto* running = machine.findChild<QState*>("state_running");
    ASSERT_NE(running, nullptr);
    std::vector<std::string> children;
    for (auto* s : running->findChildren<QAbstractState*>(Qt::FindDirectChildrenOnly)) {
        children.push_back(s->objectName().toStdString());
    }
    EXPECT_EQ(children, (std::vector<std::string>{"state_fetch_patch_info", "state_client_update",
                                                  "state_req_account_list", "state_req_token_guest",
                                                  "state_req_token_master", "state_login", "state_account_list",
                                                  "state_maintenance", "state_network_error", "state_outdated"}));
    // Entering state_running lands in the fetch state. The machine itself starts in state_initial,
    // whose only transition leads to state_running.
    EXPECT_EQ(running->initialState(), machine.findChild<QState*>("state_fetch_patch_info"));
    EXPECT_EQ(machine.initialState(), machine.findChild<QState*>("state_initial"));
    EXPECT_NE(machine.findChild<QFinalState*>("state_final"), nullptr);
    // The controller builds the machine in its constructor but leaves starting it to its caller.
    EXPECT_FALSE(machine.isRunning()) << "built, not started";
}

// Every transition of the machine as (source, trigger, target, class), against the table.
TEST(controller_fsm_shape, transitions_are_exactly_the_table)
{
    morvek::test::temp_context setup;
    app_controller controller(setup.context());
    auto& machine = *controller.machine();

    // A multiset keeps duplicates, so a transition built twice shows up as an extra entry and
    // fails the comparison.
    std::multiset<std::string> actual;
    for (auto* t : machine.findChildren<QAbstractTransition*>()) {
        const auto source = t->sourceState()->objectName().toStdString();
        // A transition with no target is shown as "?", so it cannot quietly match a table row.
        const auto target = t->targetState() ? t->targetState()->objectName().toStdString() : "?";
        std::string trigger = "(none)";
        // Only signal transitions have a trigger. The unconditional transition out of
        // state_initial keeps "(none)".
        if (auto* signal = qobject_cast<QSignalTransition*>(t)) {
            EXPECT_EQ(signal->senderObject(), &controller) << source << " -> " << target;
            // The stored signature carries a leading '2' and an argument list. For example,
            // "2fsm_network_error(std::string)" starts with '2' and has '(' at index 18, so the
            // substring starts at 1 with length 17 and yields "fsm_network_error".
            trigger = signal->signal().toStdString();
            trigger = trigger.substr(trigger.front() == '2' ? 1 : 0, trigger.find('(') - (trigger.front() == '2'));
        }
        std::string kind = "plain";
        // Subclasses of transition_base report their class name with its namespace. Transitions
        // added as plain signal transitions stay "plain".
        if (qobject_cast<transition_base*>(t)) kind = t->metaObject()->className();
        actual.insert(source + " " + trigger + " -> " + target + " [" + kind + "]");
    }

    // className() gives the fully qualified name, so the expected kinds carry this prefix.
    const std::string ns = "morvek::core::fsm::";
    const std::multiset<std::string> expected{
        "state_initial (none) -> state_running [plain]",
        "state_running fsm_done -> state_final [plain]",
        "state_fetch_patch_info fsm_outdated -> state_outdated [plain]",
        "state_fetch_patch_info fsm_maintenance -> state_maintenance [" + ns + "transition_maintenance]",
        "state_fetch_patch_info fsm_network_error -> state_network_error [" + ns + "transition_net_error]",
        "state_fetch_patch_info fsm_start_client_update -> state_client_update [" + ns + "transition_client_update]",
        "state_client_update fsm_client_updated -> state_login [plain]",
        "state_client_update fsm_client_update_failed -> state_outdated [plain]",
        "state_client_update fsm_maintenance -> state_maintenance [" + ns + "transition_maintenance]",
        "state_client_update fsm_network_error -> state_network_error [" + ns + "transition_net_error]",
        "state_req_account_list fsm_rec_account_list -> state_account_list [plain]",
        "state_req_account_list fsm_outdated -> state_outdated [plain]",
        "state_req_account_list fsm_restart_session -> state_fetch_patch_info [plain]",
        "state_req_account_list fsm_maintenance -> state_maintenance [" + ns + "transition_maintenance]",
        "state_req_account_list fsm_network_error -> state_network_error [" + ns + "transition_net_error]",
        "state_req_token_guest fsm_game_start_failed -> state_account_list [plain]",
        "state_req_token_guest fsm_outdated -> state_outdated [plain]",
        "state_req_token_guest fsm_restart_session -> state_fetch_patch_info [plain]",
        "state_req_token_guest fsm_maintenance -> state_maintenance [" + ns + "transition_maintenance]",
        "state_req_token_guest fsm_network_error -> state_network_error [" + ns + "transition_net_error]",
        "state_req_token_master fsm_game_start_failed -> state_account_list [plain]",
        "state_req_token_master fsm_outdated -> state_outdated [plain]",
        "state_req_token_master fsm_restart_session -> state_fetch_patch_info [plain]",
        "state_req_token_master fsm_maintenance -> state_maintenance [" + ns + "transition_maintenance]",
        "state_req_token_master fsm_network_error -> state_network_error [" + ns + "transition_net_error]",
        "state_login fsm_req_account_list -> state_req_account_list [" + ns + "transition_req_account_list]",
        "state_login fsm_start_client_update -> state_client_update [" + ns + "transition_client_update]",
        "state_account_list fsm_logout -> state_login [plain]",
        "state_account_list fsm_req_token_master -> state_req_token_master [" + ns + "transition_req_token_master]",
        "state_account_list fsm_req_token_guest -> state_req_token_guest [" + ns + "transition_req_token_guest]",
        "state_account_list fsm_start_client_update -> state_client_update [" + ns + "transition_client_update]",
        "state_network_error fsm_restart_session -> state_fetch_patch_info [plain]",
        "state_network_error fsm_maintenance -> state_maintenance [" + ns + "transition_maintenance]",
    };
    // Exact equality: a missing, extra or redirected transition, or one of the wrong class, fails
    // the test.
    EXPECT_EQ(actual, expected);
}

TEST(controller_fsm_shape, each_handler_sits_where_the_table_puts_it)
{
    // All the checking happens in the fixture's constructor. Building it is the test.
    machine_fixture f;
    // Any text here lists each handler that was missing or left over.
    EXPECT_EQ(f.wiring_faults, "");
}

TEST(controller_fsm_shape, transitions_built_from_a_signature_or_a_member_pointer_agree)
{
    morvek::test::temp_context setup;
    app_controller controller(setup.context());
    // The same transition class is built once from the signal as a member pointer and once from
    // its signature text. Both must end up with the same stored signal.
    transition_net_error by_pointer(&controller, &app_controller::fsm_network_error, nullptr);
    transition_net_error by_signature(&controller, "fsm_network_error(std::string)", nullptr);
    EXPECT_EQ(by_pointer.signal(), by_signature.signal());
    EXPECT_EQ(by_pointer.senderObject(), &controller);
    // Default-built, a transition has no sender until it is given one.
    transition_req_token_master empty;
    EXPECT_EQ(empty.senderObject(), nullptr);
}

// --- moving ---------------------------------------------------------------------------------------

struct move_row {
    // Gives the parameterised test its readable instance name.
    std::string name;
    std::string source;
    std::function<void(app_controller&)> trigger;
    // Empty when the trigger ends the machine, since a finished machine has no active state to
    // compare.
    std::string target;
    // Exactly what the recorder should hold after the trigger alone, in order.
    std::vector<std::string> records;
};

// Lets gtest print a failing row by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const move_row& row)
{
    return out << row.name;
}

std::vector<move_row> move_rows()
{
    // Triggers shared by many rows. The maintenance one asks for the notice but no dialog, and the
    // expected call text below spells the same arguments.
    const auto maintenance = [](app_controller& c) { Q_EMIT c.fsm_maintenance("Down for repairs", true, false); };
    const auto net_error = [](app_controller& c) { Q_EMIT c.fsm_network_error("No route"); };
    const auto outdated = [](app_controller& c) { Q_EMIT c.fsm_outdated(); };
    const auto restart = [](app_controller& c) { Q_EMIT c.fsm_restart_session(); };
    const auto done = [](app_controller& c) { Q_EMIT c.fsm_done(); };
    const std::string maintenance_call = "maintenance(\"Down for repairs\", true, false)";
    const std::string net_error_call = "network_error(\"No route\")";

    // Rows named "moves without the handler" pass an argument that the transition's guard rejects,
    // such as an empty message, e-mail, password, user id or guest name. The state still changes,
    // but no handler record sits between the exit and the entry. The done rows leave the child
    // state, then state_running, then enter state_final, because fsm_done belongs to
    // state_running.
    std::vector<move_row> rows{
        {"fetch outdated", "state_fetch_patch_info", outdated, "state_outdated",
         {"exit state_fetch_patch_info", "enter state_outdated"}},
        {"fetch maintenance", "state_fetch_patch_info", maintenance, "state_maintenance",
         {"exit state_fetch_patch_info", maintenance_call, "enter state_maintenance"}},
        {"fetch network error", "state_fetch_patch_info", net_error, "state_network_error",
         {"exit state_fetch_patch_info", net_error_call, "enter state_network_error"}},
        {"fetch empty network error moves without the handler", "state_fetch_patch_info",
         [](app_controller& c) { Q_EMIT c.fsm_network_error(""); }, "state_network_error",
         {"exit state_fetch_patch_info", "enter state_network_error"}},
        {"fetch client update", "state_fetch_patch_info",
         [](app_controller& c) { Q_EMIT c.fsm_start_client_update(summary("r1"), false); }, "state_client_update",
         {"exit state_fetch_patch_info", "client_update(r1, false)", "enter state_client_update"}},
        {"fetch done", "state_fetch_patch_info", done, "",
         {"exit state_fetch_patch_info", "exit state_running", "enter state_final"}},

        {"update done", "state_client_update", [](app_controller& c) { Q_EMIT c.fsm_client_updated(); },
         "state_login", {"exit state_client_update", "enter state_login"}},
        {"update failed", "state_client_update", [](app_controller& c) { Q_EMIT c.fsm_client_update_failed(); },
         "state_outdated", {"exit state_client_update", "enter state_outdated"}},
        {"update maintenance", "state_client_update", maintenance, "state_maintenance",
         {"exit state_client_update", maintenance_call, "enter state_maintenance"}},
        {"update network error", "state_client_update", net_error, "state_network_error",
         {"exit state_client_update", net_error_call, "enter state_network_error"}},

        {"account list received", "state_req_account_list", [](app_controller& c) { Q_EMIT c.fsm_rec_account_list(); },
         "state_account_list", {"exit state_req_account_list", "enter state_account_list"}},
        {"account list outdated", "state_req_account_list", outdated, "state_outdated",
         {"exit state_req_account_list", "enter state_outdated"}},
        {"account list restart", "state_req_account_list", restart, "state_fetch_patch_info",
         {"exit state_req_account_list", "enter state_fetch_patch_info"}},
        {"account list maintenance", "state_req_account_list", maintenance, "state_maintenance",
         {"exit state_req_account_list", maintenance_call, "enter state_maintenance"}},
        {"account list network error", "state_req_account_list", net_error, "state_network_error",
         {"exit state_req_account_list", net_error_call, "enter state_network_error"}},
        {"account list empty network error", "state_req_account_list",
         [](app_controller& c) { Q_EMIT c.fsm_network_error(""); }, "state_network_error",
         {"exit state_req_account_list", "enter state_network_error"}},

        {"login", "state_login", [](app_controller& c) { Q_EMIT c.fsm_req_account_list("a@b.test", "pw", "Main"); },
         "state_req_account_list",
         {"exit state_login", "req_account_list(\"a@b.test\", \"pw\", \"Main\")", "enter state_req_account_list"}},
        {"login without a server", "state_login",
         [](app_controller& c) { Q_EMIT c.fsm_req_account_list("a@b.test", "pw", ""); }, "state_req_account_list",
         {"exit state_login", "req_account_list(\"a@b.test\", \"pw\", \"\")", "enter state_req_account_list"}},
        {"login with an empty password moves without the handler", "state_login",
         [](app_controller& c) { Q_EMIT c.fsm_req_account_list("a@b.test", "", "Main"); }, "state_req_account_list",
         {"exit state_login", "enter state_req_account_list"}},
        {"login with an empty e-mail moves without the handler", "state_login",
         [](app_controller& c) { Q_EMIT c.fsm_req_account_list("", "pw", "Main"); }, "state_req_account_list",
         {"exit state_login", "enter state_req_account_list"}},
        {"login rescan", "state_login",
         [](app_controller& c) { Q_EMIT c.fsm_start_client_update(summary("r2"), true); }, "state_client_update",
         {"exit state_login", "client_update(r2, true)", "enter state_client_update"}},

        {"logout", "state_account_list", [](app_controller& c) { Q_EMIT c.fsm_logout(); }, "state_login",
         {"exit state_account_list", "enter state_login"}},
        {"play master", "state_account_list", [](app_controller& c) { Q_EMIT c.fsm_req_token_master("acc01", 42); },
         "state_req_token_master",
         {"exit state_account_list", "req_token_master(\"acc01\", 42)", "enter state_req_token_master"}},
        {"play master without a user id moves without the handler", "state_account_list",
         [](app_controller& c) { Q_EMIT c.fsm_req_token_master("", 42); }, "state_req_token_master",
         {"exit state_account_list", "enter state_req_token_master"}},
        {"play guest", "state_account_list", [](app_controller& c) { Q_EMIT c.fsm_req_token_guest("guest1", "gpw"); },
         "state_req_token_guest",
         {"exit state_account_list", "req_token_guest(\"guest1\", \"gpw\")", "enter state_req_token_guest"}},
        {"play guest without a password moves without the handler", "state_account_list",
         [](app_controller& c) { Q_EMIT c.fsm_req_token_guest("guest1", ""); }, "state_req_token_guest",
         {"exit state_account_list", "enter state_req_token_guest"}},
        {"play guest without a name moves without the handler", "state_account_list",
         [](app_controller& c) { Q_EMIT c.fsm_req_token_guest("", "gpw"); }, "state_req_token_guest",
         {"exit state_account_list", "enter state_req_token_guest"}},
        {"account list rescan", "state_account_list",
         [](app_controller& c) { Q_EMIT c.fsm_start_client_update(summary("r3"), true); }, "state_client_update",
         {"exit state_account_list", "client_update(r3, true)", "enter state_client_update"}},

        {"retry", "state_network_error", restart, "state_fetch_patch_info",
         {"exit state_network_error", "enter state_fetch_patch_info"}},
        {"cancel", "state_network_error", [](app_controller& c) { Q_EMIT c.fsm_maintenance("Connection error.", true, false); },
         "state_maintenance",
         {"exit state_network_error", "maintenance(\"Connection error.\", true, false)", "enter state_maintenance"}},

        {"maintenance done", "state_maintenance", done, "",
         {"exit state_maintenance", "exit state_running", "enter state_final"}},
        {"outdated done", "state_outdated", done, "", {"exit state_outdated", "exit state_running", "enter state_final"}},
        {"network error done", "state_network_error", done, "",
         {"exit state_network_error", "exit state_running", "enter state_final"}},
        {"account list done", "state_account_list", done, "",
         {"exit state_account_list", "exit state_running", "enter state_final"}},
    };

    // Both token states have the same six outgoing moves, so their rows are generated here instead
    // of written twice.
    for (const auto* source : {"state_req_token_master", "state_req_token_guest"}) {
        const std::string s = source;
        rows.push_back({s + " outdated", s, outdated, "state_outdated", {"exit " + s, "enter state_outdated"}});
        rows.push_back({s + " game start failed", s, [](app_controller& c) { Q_EMIT c.fsm_game_start_failed(); },
                        "state_account_list", {"exit " + s, "enter state_account_list"}});
        rows.push_back({s + " restart", s, restart, "state_fetch_patch_info", {"exit " + s, "enter state_fetch_patch_info"}});
        rows.push_back({s + " maintenance", s, maintenance, "state_maintenance",
                        {"exit " + s, maintenance_call, "enter state_maintenance"}});
        rows.push_back({s + " network error", s, net_error, "state_network_error",
                        {"exit " + s, net_error_call, "enter state_network_error"}});
        // Reaching this row goes through state_account_list, which go_to's path already covers.
        rows.push_back({s + " done", s, done, "", {"exit " + s, "exit state_running", "enter state_final"}});
    }
    return rows;
}

// An empty fixture class; each test builds its own machine_fixture, so rows share no machine.
class controller_fsm_move : public ::testing::TestWithParam<move_row> {};

TEST_P(controller_fsm_move, takes_the_transition_and_calls_the_handler_between_exit_and_entry)
{
    const auto& row = GetParam();
    machine_fixture f;
    // go_to has already cleared the path's records. If the source state is not reached, the row
    // stops here with the state it got stuck in.
    ASSERT_TRUE(f.go_to(row.source)) << "stuck in " << f.current();
    row.trigger(f.controller);
    EXPECT_EQ(f.records, row.records);
    // After entering state_final, the machine stops running by itself. Because the stop is
    // awaited, it need not happen within the emit.
    if (row.target.empty()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.machine().isRunning(); }, wait_ms)) << "the machine finishes";
    } else {
        // The machine must rest in the target after the trigger, not pass through it.
        EXPECT_EQ(f.current(), row.target);
    }
}

// The row names contain spaces, so they go through the shared test_name helper to name each
// instance.
INSTANTIATE_TEST_SUITE_P(rows, controller_fsm_move, ::testing::ValuesIn(move_rows()),
                         [](const auto& info) { return morvek::test::test_name(info.param.name); });

// --- dropping -------------------------------------------------------------------------------------

struct drop_row {
    // The state that is driven to before the unhandled events are sent.
    std::string state;
    // The events that have a transition out of this state, apart from fsm_done, which every
    // running state takes.
    std::set<std::string> handled;
};

std::ostream& operator<<(std::ostream& out, const drop_row& row)
{
    return out << row.state;
}

// Each row builds a fresh fixture inside the test, so an event dropped in one state cannot leave
// traces in another.
class controller_fsm_drop : public ::testing::TestWithParam<drop_row> {};

TEST_P(controller_fsm_drop, events_without_a_transition_change_nothing)
{
    const auto& row = GetParam();
    machine_fixture f;
    ASSERT_TRUE(f.go_to(row.state)) << "stuck in " << f.current();
    int dropped = 0;
    for (const auto& e : all_events()) {
        // fsm_done is skipped here because it would end the machine; it is tried last instead.
        if (e.name == "fsm_done" || row.handled.contains(e.name)) continue;
        e.emit(f.controller);
        ++dropped;
        // Each dropped event is checked on its own, so a failure names the event that moved the
        // machine.
        EXPECT_EQ(f.current(), row.state) << e.name;
        EXPECT_EQ(f.records, std::vector<std::string>{}) << e.name;
    }
    // Guards the handled sets against misspelt names. Of fifteen events, one is fsm_done, so
    // state_login with two handled events must drop twelve. A handled name that matches no event
    // would leave one more dropped than this count allows.
    EXPECT_EQ(dropped, static_cast<int>(all_events().size()) - 1 - static_cast<int>(row.handled.size()));

    // After every drop, the machine must still be live enough to take the one event that every
    // state accepts.
    Q_EMIT f.controller.fsm_done();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.machine().isRunning(); }, wait_ms)) << "fsm_done still ends it";
}

// state_maintenance and state_outdated take nothing but fsm_done, so all fourteen other events are
// dropped there. The state names already make valid test names.
INSTANTIATE_TEST_SUITE_P(
    rows, controller_fsm_drop,
    ::testing::Values(
        drop_row{"state_fetch_patch_info",
                 {"fsm_outdated", "fsm_maintenance", "fsm_network_error", "fsm_start_client_update"}},
        drop_row{"state_client_update",
                 {"fsm_client_updated", "fsm_client_update_failed", "fsm_maintenance", "fsm_network_error"}},
        drop_row{"state_req_account_list",
                 {"fsm_rec_account_list", "fsm_outdated", "fsm_restart_session", "fsm_maintenance",
                  "fsm_network_error"}},
        drop_row{"state_req_token_guest", {"fsm_game_start_failed", "fsm_outdated", "fsm_restart_session",
                                           "fsm_maintenance", "fsm_network_error"}},
        drop_row{"state_req_token_master", {"fsm_game_start_failed", "fsm_outdated", "fsm_restart_session",
                                            "fsm_maintenance", "fsm_network_error"}},
        drop_row{"state_login", {"fsm_req_account_list", "fsm_start_client_update"}},
        drop_row{"state_account_list",
                 {"fsm_logout", "fsm_req_token_master", "fsm_req_token_guest", "fsm_start_client_update"}},
        drop_row{"state_network_error", {"fsm_restart_session", "fsm_maintenance"}},
        drop_row{"state_maintenance", {}}, drop_row{"state_outdated", {}}),
    [](const auto& info) { return info.param.state; });

// An event that an entered handler emits is taken right after the transition that entered its
// state, before the emitter's next statement runs.
TEST(controller_fsm_order, an_event_from_an_entered_handler_follows_at_once)
{
    // A fresh fixture with the controller's handlers taken off, so the test's own handler is the
    // only one that reacts to entering the request state.
    machine_fixture f;
    ASSERT_TRUE(f.go_to("state_login"));
    auto* requesting = f.state("state_req_account_list");
    ASSERT_NE(requesting, nullptr);
    std::string seen_after_emit;
    // Connected after the handlers were taken off, so the wiring sweep never saw it. The
    // controller is its context object.
    QObject::connect(requesting, &QAbstractState::entered, &f.controller, [&f, &seen_after_emit] {
        // Emitted while the machine is still in the middle of entering state_req_account_list.
        Q_EMIT f.controller.fsm_rec_account_list();
        // Records where the machine stands the moment the nested emit returns.
        seen_after_emit = f.current();
    });
    Q_EMIT f.controller.fsm_req_account_list("a@b.test", "pw", "");
    // By the time the outer emit returns, the nested event has been taken as well.
    EXPECT_EQ(f.current(), "state_account_list");
    // The nested event was held back until the transition in progress had finished, instead of
    // interrupting it.
    EXPECT_EQ(seen_after_emit, "state_req_account_list") << "queued behind the transition under way";
    // The second exit and entry come after the first entry, never between its exit and entry.
    EXPECT_EQ(f.records, (std::vector<std::string>{"exit state_login", "req_account_list(\"a@b.test\", \"pw\", \"\")",
                                                   "enter state_req_account_list", "exit state_req_account_list",
                                                   "enter state_account_list"}));
}

} // namespace
