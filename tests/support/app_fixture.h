#pragma once

// What the tests of the program's controller, in the test's own process, share: one local service
// per test suite with the data the suite publishes, the controller's state as its machine's
// innermost active state, and the start-up warning for the super-user kept off. Header only: the
// test support library does not link the program's own layer.

#include "app/src/controller/app_controller.h"
#include "app/src/controller/startup_checks.h"
#include "support/local_service.h"
#include "support/updater_harness.h"

#include "core/src/update/updater.h"

#include <QAbstractState>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStateMachine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace morvek::test {

// The innermost active state of the machine; "" when it is not running.
inline std::string active_state(const QStateMachine& machine)
{
    if (!machine.isRunning()) return {};
    for (auto* active : machine.configuration()) {
        if (active->findChildren<QAbstractState*>(Qt::FindDirectChildrenOnly).isEmpty()) {
            return active->objectName().toStdString();
        }
    }
    return {};
}

// Tests may run as the super-user, whose start-up warning would cover every page. Tests of the
// start-up checks set their own facts.
inline void keep_elevation_warning_off(app::app_controller& controller)
{
    controller.set_startup_probe([](const core::context& context) {
        auto facts = app::startup::gather(context);
        facts.elevated = false;
        return facts;
    });
}

// A download that fails for good would hold the program's run through the real waits before each
// new attempt; only the tests of those waits need them.
inline void quick_download_retries(app::app_controller& controller)
{
    controller.updater()->set_download_retry(quick_download_retry);
}

// A finished machine asks the application to quit; that must not reach the next test.
inline void drop_quit_request()
{
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
}

// One local service for a test suite: started before its first test, its addresses and
// certificate made the program's, stopped after its last test.
class service_suite : public ::testing::Test {
protected:
    // Starts the service (arguments go to serve.py: {"--demo"} publishes the demo game); publish
    // then builds the data the suite's tests need, in folders below service_dir, and records a
    // failure in failure.
    static void start_service(const std::function<void()>& publish, const QStringList& arguments = {})
    {
        if (service) return;
        service_dir = std::make_unique<QTemporaryDir>();
        service = std::make_unique<local_service>(service_dir->filePath("service"));
        if (!service->start(arguments)) {
            failure = "local service: " + service->last_error();
            return;
        }
        service->set_env();
        publish();
    }

    static void TearDownTestSuite()
    {
        service.reset();
        local_service::clear_env();
        service_dir.reset();
    }

    // A whole file, with the folders it needs.
    static bool write_file(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }

    // Builds one published patch database; a failure goes to failure.
    static void build_patchdb(const QString& source, const std::string& kind, std::uint32_t block_size,
                              const std::string& revision)
    {
        const auto built = service->build_patchdb(source, kind, block_size, revision);
        if (!built.value("ok", false)) failure = kind + " database: " + built.dump();
    }

    // For each test: the service answers as it was started, with an empty journal.
    void reset_service() const
    {
        ASSERT_TRUE(failure.empty()) << failure;
        ASSERT_TRUE(service->clear_switches());
        ASSERT_TRUE(service->clear_journal());
    }

    inline static std::unique_ptr<QTemporaryDir> service_dir;
    inline static std::unique_ptr<local_service> service;
    inline static std::string failure;
};

} // namespace morvek::test
