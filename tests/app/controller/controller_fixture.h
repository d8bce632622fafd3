#pragma once

// What the controller's tests against the local service share: one service per test suite with a
// tiny published game and launcher data set, a controller with its whole user interface over a
// temporary launcher folder, and look-ups of the machine's state, the message page on show and
// modal boxes.

#include "app/src/controller/app_controller.h"
#include "support/api_test_support.h"
#include "support/app_fixture.h"
#include "support/local_service.h"
#include "support/temp_context.h"
#include "support/ui_driver.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "gui/src/panels/account_info_widget.h"
#include "gui/src/lists/account_list_widget.h"
#include "gui/src/lists/character_list_widget.h"
#include "gui/src/panels/guest_form_widget.h"
#include "gui/src/panels/login_form_widget.h"
#include "gui/src/main_window.h"
#include "gui/src/panels/options_widget.h"
#include "gui/src/panels/update_progress_widget.h"
#include "widgets/src/tab_widget.h"
#include "widgets/src/message_widget.h"
#include "widgets/src/stack_widget.h"

#include <QAbstractState>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStateMachine>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace morvek::test {

inline constexpr int reply_wait_ms = must_happen_within_ms;

// A message page as the user sees it.
struct shown_message {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;

    friend bool operator==(const shown_message&, const shown_message&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const shown_message& m)
{
    out << "{\"" << m.title << "\", \"" << m.text << "\", [";
    for (const auto& b : m.buttons) out << b << ";";
    return out << "]}";
}

// Modal boxes that come up while it lives: each is recorded and answered with its first button.
class modal_box_watch {
public:
    modal_box_watch()
        : answerer_([this](QWidget* dialog) { answer(qobject_cast<QMessageBox*>(dialog)); })
    {
    }

    std::vector<shown_message> boxes;
    std::vector<bool> critical;

private:
    void answer(QMessageBox* box)
    {
        if (box == nullptr) return;
        boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString(), {}});
        for (auto* button : box->buttons()) boxes.back().buttons.push_back(button->text().toStdString());
        critical.push_back(box->icon() == QMessageBox::Critical);
        if (!box->buttons().isEmpty()) {
            box->buttons().front()->click();
        } else {
            box->close();
        }
    }

    ui::modal_answerer answerer_;
};

class controller_test : public service_suite {
protected:
    static void SetUpTestSuite() { start_service([] { publish("c1", "l1"); }); }

    // Builds the published data: one game file and one launcher-data file.
    static void publish(const std::string& game_revision, const std::string& launcher_revision)
    {
        const QString game = service_dir->filePath("source-game");
        const QString launcher = service_dir->filePath("source-launcher");
        write_file(game + "/gamedata/data.qzp", "game data " + QByteArray::fromStdString(game_revision));
        write_file(launcher + "/licenses/readme.txt", "licence " + QByteArray::fromStdString(launcher_revision));
        build_patchdb(game, "client", 4096, game_revision);
        build_patchdb(launcher, "launcher", 4096, launcher_revision);
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(reset_service());
        controller = std::make_unique<app::app_controller>(setup.context());
        keep_elevation_warning_off(*controller);
        quick_download_retries(*controller);
        // Replies come within the tests' bound, however loaded the machine; the tests of the time
        // limit run it out themselves.
        controller->web_api()->set_request_timeout(must_happen_within);
        QObject::connect(controller->machine(), &QStateMachine::finished, [this] { finished = true; });
    }

    void TearDown() override
    {
        if (service) service->release_waits();
        controller.reset();
        drop_quit_request();
    }

    // The user interface, the configuration and the machine's start.
    void start() { controller->init(); }

    std::string state() const { return active_state(*controller->machine()); }

    bool wait_for_state(const std::string& name, int timeout_ms = reply_wait_ms) const
    {
        return QTest::qWaitFor([&] { return state() == name; }, timeout_ms);
    }

    // Until the machine has reached its final state.
    bool wait_until_finished(int timeout_ms = reply_wait_ms) const
    {
        return QTest::qWaitFor([&] { return finished && !controller->machine()->isRunning(); }, timeout_ms);
    }

    // Runs until the login form is offered: patch information and a whole update.
    void start_to_login()
    {
        start();
        ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state();
    }

    // Signs in as the first master account of the service's data.
    void start_to_account_list()
    {
        ASSERT_NO_FATAL_FAILURE(start_to_login());
        Q_EMIT controller->fsm_req_account_list("alpha@example.test", "alpha-pass", "Quilmar Online");
        ASSERT_TRUE(wait_for_state("state_account_list")) << "stuck in " << state();
    }

    // The message page on show, once the page stack has settled on one.
    std::optional<shown_message> message() const
    {
        auto* window = controller->window();
        if (window == nullptr || window->page_stack()->in_transition()) return std::nullopt;
        auto* panel = ui::current_message(window->page_stack());
        if (panel == nullptr) return std::nullopt;
        shown_message shown{ui::message_title(panel).toStdString(), ui::message_text(panel).toStdString(), {}};
        for (auto* button : panel->findChildren<QPushButton*>()) shown.buttons.push_back(button->text().toStdString());
        return shown;
    }

    bool wait_for_message(const shown_message& expected, int timeout_ms = reply_wait_ms) const
    {
        return QTest::qWaitFor([&] { return message() == expected; }, timeout_ms);
    }

    bool wait_for_no_message(int timeout_ms = reply_wait_ms) const
    {
        return QTest::qWaitFor([&] { return !message().has_value(); }, timeout_ms);
    }

    // Clicks a button of the message page on show.
    bool click(const std::string& label) const
    {
        auto* panel = ui::current_message(controller->window()->page_stack());
        auto* button = panel != nullptr ? ui::button(panel, QString::fromStdString(label)) : nullptr;
        if (button == nullptr) return false;
        button->click();
        return true;
    }

    // The kinds of the web API requests so far, oldest first.
    static std::vector<std::string> api_requests()
    {
        std::vector<std::string> kinds;
        for (const auto& record : service->journal("api")) kinds.push_back(record.value("kind", std::string{}));
        return kinds;
    }

    static bool wait_for_api_requests(std::size_t count, int timeout_ms = reply_wait_ms)
    {
        return QTest::qWaitFor([&] { return service->journal("api").size() >= count; }, timeout_ms);
    }

    // Until each request the controller sent is answered or dropped and the events that follow
    // are handled: the service's journal then holds every request that what happened so far
    // has caused, for the service journals a request before it answers.
    bool wait_for_requests_to_settle(int timeout_ms = reply_wait_ms) const
    {
        return QTest::qWaitFor(
            [&] {
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !api_access::pending(*controller->web_api());
            },
            timeout_ms);
    }

    std::filesystem::path game_directory() const { return setup.game_directory(); }

    temp_context setup;
    std::unique_ptr<app::app_controller> controller;
    bool finished = false;
};

} // namespace morvek::test
