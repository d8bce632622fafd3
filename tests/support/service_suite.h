#pragma once

#include "support/local_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace morvek::test {

// A GoogleTest suite with one local service for all its tests (starting one makes a CA and the
// servers), its addresses in the environment; each test starts without switches or journal, and
// frees what a hang switch still holds when it ends.
template <typename base_t = ::testing::Test>
class service_suite : public base_t {
protected:
    static void SetUpTestSuite()
    {
        work_ = std::make_unique<QTemporaryDir>();
        service_ = std::make_unique<local_service>(work_->path());
        ASSERT_TRUE(service_->start()) << service_->last_error();
        service_->set_env();
    }

    static void TearDownTestSuite()
    {
        local_service::clear_env();
        service_.reset();
        work_.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(service_->clear_switches());
        ASSERT_TRUE(service_->clear_journal());
    }

    void TearDown() override { service_->release_waits(); }

    static inline std::unique_ptr<QTemporaryDir> work_;
    static inline std::unique_ptr<local_service> service_;
};

} // namespace morvek::test
