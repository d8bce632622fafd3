#pragma once

// The whole program in the test's own process, against the local service: the real controller
// with its real panels and main window (offscreen), driven by the texts on screen. One service
// per test suite with a small published game; every test gets a fresh launcher folder with
// the stand-in game client, its own install id, and the addresses the program hands to the
// desktop captured instead of opened.

#include "app/src/api/api.h"
#include "app/src/controller/app_controller.h"
#include "support/app_fixture.h"
#include "support/local_service.h"
#include "support/ui_driver.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/config/game_client.h"
#include "core/src/update/updater.h"
#include "gui/src/main_window.h"
#include "widgets/src/message_widget.h"
#include "widgets/src/stack_widget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStateMachine>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace morvek::test {

using namespace std::chrono_literals;

class e2e_test : public service_suite {
protected:
    // The published game: three files of a few blocks each, and one launcher-data file.
    static constexpr std::uint32_t block_size = 4096;
    inline static const char* const game_revision = "e2e-1";
    inline static const char* const launcher_revision = "e2e-1";

    static void SetUpTestSuite()
    {
        start_service([] {
            const QString game = service_dir->filePath("source-game");
            const QString launcher = service_dir->filePath("source-launcher");
            write_file(game + "/gamedata/data.qzp", pattern(3 * block_size + 100, 'd'));
            write_file(game + "/gamedata/qodata/custom.qzp", pattern(block_size + 7, 'c'));
            write_file(game + "/gamedata/qodata/skin.qzp", pattern(2 * block_size, 's'));
            write_file(launcher + "/licenses/readme.txt", "licence e2e\n");
            build_patchdb(game, "client", block_size, game_revision);
            build_patchdb(launcher, "launcher", block_size, launcher_revision);
        });
    }

    // Bytes that differ from block to block, so no block is a copy of another.
    static QByteArray pattern(int size, char seed)
    {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed + i / 977) & 0xff);
        return bytes;
    }

    // The name of the launcher folder; a test may choose another before SetUp runs.
    virtual QString launcher_folder_name() const { return QStringLiteral("launcher"); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(reset_service());
        ASSERT_TRUE(root_.isValid());

        launcher_dir_ = std::filesystem::path(root_.path().toStdString()) / launcher_folder_name().toStdString();
        std::filesystem::create_directories(game_directory());
        QString error;
        ASSERT_TRUE(install_standin(qstring(game_directory()),
                                    QString::fromStdString(core::game_client::executable_name()), &error))
            << error.toStdString();
        records_ = root_.filePath("standin-records.jsonl");
        qputenv("QUILMAR_STANDIN_RECORD", records_.toUtf8());
        qputenv("QUILMAR_STANDIN_LINGER_MS", "100");

        // The test program is not the launcher: a self-update replaces and restarts this file.
        write_file(qstring(launcher_dir_ / "Quilmar-Launcher"), "old launcher\n");
        make_controller();
    }

    // A start of the program on the folders as they are: a fresh context and controller, which
    // read the settings and hash the game files anew. A test calls it again for the next start.
    void make_controller()
    {
        controller.reset();
        context_ = core::context::create({launcher_dir_, std::filesystem::path(root_.filePath("user.ini").toStdString())});
        controller = std::make_unique<app::app_controller>(context_);
        keep_elevation_warning_off(*controller);
        quick_download_retries(*controller);
        // Replies come within the tests' bound, however loaded the machine; the tests of the time
        // limit run it out themselves.
        controller->web_api()->set_request_timeout(must_happen_within);
        controller->updater()->set_launcher_executable(launcher_dir_ / "Quilmar-Launcher");
        controller->set_restart_arguments({});
    }

    void TearDown() override
    {
        // A stand-in still running would write into the folder while it is being removed.
        const auto started = read_standin_records(records_);
        if (!started.empty()) {
            std::size_t starts = 0;
            for (const auto& record : started) starts += record.value("event", std::string()) == "start" ? 1 : 0;
            wait_for_standin_records(records_, starts, "end");
        }
        if (service) service->release_waits();
        controller.reset();
        context_.reset();
        drop_quit_request();
        qunsetenv("QUILMAR_STANDIN_RECORD");
        qunsetenv("QUILMAR_STANDIN_LINGER_MS");
    }

    static QString qstring(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

    std::filesystem::path launcher_directory() const { return launcher_dir_; }
    std::filesystem::path game_directory() const { return launcher_dir_ / "gamedata"; }
    core::configuration& config() const { return *context_->configuration(); }
    gui::main_window* window() const { return controller->window(); }
    widgets::stack_widget* pages() const { return window() != nullptr ? window()->page_stack() : nullptr; }

    std::string state() const { return active_state(*controller->machine()); }

    bool wait_for_state(const std::string& name, std::chrono::milliseconds timeout = ui::default_timeout) const
    {
        return ui::wait_until([&] { return state() == name; }, timeout);
    }

    // Everything the user sees, for failure messages.
    std::string screen() const
    {
        return ui::texts_on_screen(window()).join(" | ").toStdString();
    }

    // The message page on show: its title, text and buttons; empty title when there is none.
    struct shown_message {
        QString title;
        QString text;
    };
    shown_message message() const
    {
        auto* page = ui::current_message(pages());
        return {ui::message_title(page), ui::message_text(page)};
    }

    // Starts the program's user interface and machine, as the entry does.
    void start() { controller->init(); }

    // Runs the real event loop until the program quits, after the action (run from the loop);
    // the result is exec's, or nothing when the program did not quit within the time.
    std::optional<int> run_until_quit(const std::function<void()>& action,
                                      std::chrono::milliseconds timeout = must_happen_within)
    {
        bool timed_out = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&timed_out] {
            timed_out = true;
            QCoreApplication::exit(99);
        });
        watchdog.start(timeout);
        QTimer::singleShot(0, qApp, action);
        const int code = QApplication::exec();
        if (timed_out) return std::nullopt;
        return code;
    }

    // With MORVEK_E2E_SCREENSHOTS naming a folder (scripts/screenshots.sh), saves a picture of
    // the window as it is now under that name; otherwise does nothing.
    void snapshot(const QString& name) const
    {
        const auto folder = qEnvironmentVariable("MORVEK_E2E_SCREENSHOTS");
        if (folder.isEmpty() || window() == nullptr) return;
        QDir().mkpath(folder);
        // Past every fade, the panels' too: the picture shows the pages it is named after, not
        // the ones they replace.
        EXPECT_TRUE(ui::wait_until([this] { return ui::settled(window()); })) << name.toStdString();
        window()->grab().save(folder + "/" + name + ".png", "PNG");
    }

    // The stand-in programs' start records so far.
    nlohmann::json standin_starts(std::size_t count = 1, std::chrono::milliseconds timeout = must_happen_within) const
    {
        return only_starts(wait_for_standin_records(records_, count, "start", timeout));
    }

    // The records hold the stand-ins' ends too.
    static nlohmann::json only_starts(const nlohmann::json& records)
    {
        auto starts = nlohmann::json::array();
        for (const auto& record : records) {
            if (record.value("event", std::string()) == "start") starts.push_back(record);
        }
        return starts;
    }

    QTemporaryDir root_;
    std::filesystem::path launcher_dir_;
    QString records_;
    std::shared_ptr<core::context> context_;
    ui::url_capture urls;
    std::unique_ptr<app::app_controller> controller;
};

} // namespace morvek::test
