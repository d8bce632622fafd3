// What the updater tells the user when the network's proxy will not open a tunnel to the patch
// server: the proxy's own answer, not a server's, and never a time-out.

#include "support/log_capture.h"
#include "support/local_service.h"
#include "support/updater_harness.h"
#include "support/updater_scenarios_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class updater_behind_a_proxy : public morvek::test::updater_scenarios {
protected:
    void SetUp() override
    {
        updater_scenarios::SetUp();
        ASSERT_TRUE(service_->clear_journal());
        qputenv("QUILMAR_PATCH_URL", QByteArray::fromStdString(service_->proxied_patch_url()));
        qputenv("https_proxy", QByteArray::fromStdString(service_->proxy_url()));
    }

    // The next test reaches the patch server directly again.
    void TearDown() override
    {
        qunsetenv("https_proxy");
        service_->set_env();
        updater_scenarios::TearDown();
    }
};

TEST_F(updater_behind_a_proxy, a_refused_tunnel_names_the_proxy_and_its_status_to_the_user)
{
    // An answer whose body never ends, too: the update must not wait for it.
    ASSERT_TRUE(service_->set_proxy_switch("*", {{"status", 407}, {"endless_body", true}}));
    morvek::test::log_capture log;
    morvek::test::updater_harness harness;

    ASSERT_TRUE(harness.run(info()));
    const std::string words = "proxy authentication required: the proxy refused the tunnel with HTTP status 407";
    // The first download the update asks for is the launcher's database.
    EXPECT_EQ(harness.failures, std::vector<std::string>{"Download error: /launcher.qpdb: " + words});
    EXPECT_TRUE(log.contains("The request did not reach the server: " + words));
    EXPECT_TRUE(journal().empty()) << "a request reached the patch server";
}

} // namespace
