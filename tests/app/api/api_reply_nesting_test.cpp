// The web API client against a service whose reply nests without end: the reply is unreadable at
// once, and the client's memory stays where it was.

#include "app/src/api/api.h"
#include "support/memory_watch.h"
#include "support/service_suite.h"
#include "support/temp_context.h"
#include "support/wait_bounds.h"

#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

using morvek::app::api;

// Nearly as much as a reply may hold (api::max_reply_bytes): a gzip-encoded reply of a few
// kilobytes on the wire gives that much.
constexpr std::size_t nested_bytes = api::max_reply_bytes - 1024;

struct nesting_row {
    const char* name;
    std::string body;
};

void PrintTo(const nesting_row& row, std::ostream* out) { *out << row.name; }

class api_reply_nesting : public morvek::test::service_suite<::testing::TestWithParam<nesting_row>> {
protected:
    void SetUp() override
    {
        service_suite::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(setup.context(), nullptr);
        client = std::make_unique<api>(setup.context());
        QObject::connect(client.get(), &api::received_patch_info, [this](api::response_code code, const auto& info) {
            heard_code = static_cast<int>(code);
            heard_record = info.has_value();
        });
        QObject::connect(client.get(), &api::network_error, [this] { heard_code = -2; });
    }

    void TearDown() override
    {
        client.reset();
        service_suite::TearDown();
    }

    morvek::test::temp_context setup;
    std::unique_ptr<api> client;
    std::optional<int> heard_code;
    bool heard_record = false;
};

TEST_P(api_reply_nesting, is_an_unreadable_reply_with_flat_memory)
{
    ASSERT_TRUE(service_->set_api_switch("patchinfo", {{"body", GetParam().body}}));
    const morvek::test::memory_watch memory;
    client->request_patch_info();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard_code.has_value(); }, morvek::test::must_happen_within_ms));
    const auto peak = memory.peak_growth();
    std::printf("[ peak memory ] %s: %lld KiB\n", GetParam().name, static_cast<long long>(peak / 1024));

    EXPECT_EQ(heard_code, std::optional<int>(static_cast<int>(api::response_code::invalid_reply)));
    EXPECT_FALSE(heard_record);
    // The body as the transfer gathers it and the parser's look at it, a few times its size; a
    // parser that followed the nesting held about 85 bytes per byte.
    EXPECT_LT(peak, 8 * static_cast<std::int64_t>(api::max_reply_bytes)) << "peak growth " << peak / 1024 << " KiB";
}

INSTANTIATE_TEST_SUITE_P(
    rows, api_reply_nesting,
    ::testing::Values(nesting_row{"brackets_only", std::string(nested_bytes, '[')},
                      nesting_row{"inside_the_patch_information",
                                  R"({"code": 0, "patchinfo": {"notice": )" + std::string(nested_bytes, '[')}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
