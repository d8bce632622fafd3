#pragma once

// The real program as a process against the demo service, which one test suite shares: each test
// starts with no switches, an empty journal and an installed copy of the launcher of its own.

#include "support/launcher_process.h"
#include "support/local_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace morvek::test {

template <class Base = ::testing::Test>
class launcher_process_suite : public Base {
protected:
    static void SetUpTestSuite()
    {
        service_dir = std::make_unique<QTemporaryDir>();
        service = std::make_unique<local_service>(service_dir->filePath("service"));
        // The demo game: patch databases for the launcher's data and the game data.
        if (!service->start({"--demo"})) failure = "local service: " + service->last_error();
    }

    static void TearDownTestSuite()
    {
        service.reset();
        service_dir.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(failure.empty()) << failure;
        ASSERT_TRUE(service->clear_switches());
        ASSERT_TRUE(service->clear_journal());
        ASSERT_TRUE(run.installed()) << run.error().toStdString();
        run.merge_environment(service->process_environment());
    }

    inline static std::unique_ptr<QTemporaryDir> service_dir;
    inline static std::unique_ptr<local_service> service;
    inline static std::string failure;

    QTemporaryDir dir;
    launcher_process run{dir.path()};
};

} // namespace morvek::test
