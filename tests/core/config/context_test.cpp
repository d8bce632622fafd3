/*
 * Tests the context that owns sysinfo, configuration, optioninfo and account_list, and
 * optioninfo's server profiles. It covers the single built-in profile, the environment override of
 * its web host, and selecting a profile, which passes its argument to configuration and saves only
 * after load.
 */
#include "core/src/account/account_list.h"
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/config/optioninfo.h"
#include "core/src/system/sysinfo.h"

#include "support/temp_context.h"

#include <gtest/gtest.h>

namespace {

TEST(context, create_builds_every_member_and_no_versions)
{
    morvek::test::temp_context fixture;
    const auto& context = fixture.context();
    EXPECT_NE(context->sysinfo(), nullptr);
    EXPECT_NE(context->configuration(), nullptr);
    EXPECT_NE(context->optioninfo(), nullptr);
    EXPECT_NE(context->account_list(), nullptr);
    EXPECT_TRUE(context->component_versions().empty());
    // Members have no Qt parent; the context holds them instead.
    EXPECT_EQ(context->configuration()->parent(), nullptr);
    EXPECT_EQ(context->account_list()->parent(), nullptr);
}

TEST(context, members_hold_no_strong_reference_back)
{
    morvek::test::temp_context fixture;
    // The only shared owner is a temporary, so expiry shows that no member holds a shared_ptr back
    // to the context.
    std::weak_ptr<morvek::core::context> weak = fixture.make_context();
    EXPECT_TRUE(weak.expired()) << "a member keeps its own context alive";
}

TEST(server_profiles, built_in_profile_is_listed_but_not_current)
{
    morvek::test::temp_context fixture;
    auto& profiles = *fixture.context()->optioninfo();
    // Only the field lengths of the built-in profile are checked, not their contents.
    ASSERT_EQ(profiles.profiles().size(), 1u);
    const auto& built_in = *profiles.profiles().front();
    EXPECT_EQ(built_in.name, "Quilmar Online");
    EXPECT_EQ(built_in.argument.size(), 12u);
    EXPECT_EQ(built_in.web_host.size(), 24u);
    EXPECT_EQ(built_in.program.size(), 9u);
    EXPECT_EQ(built_in.data_pack, "");
    EXPECT_TRUE(profiles.current_profile().expired());
}

TEST(server_profiles, web_host_follows_the_environment)
{
    // The host is read while the profiles are built, so unsetting it right after construction
    // leaves the value in place.
    qputenv("QUILMAR_WEB_HOST", "127.0.0.1:4433");
    morvek::test::temp_context fixture;
    qunsetenv("QUILMAR_WEB_HOST");
    EXPECT_EQ(fixture.context()->optioninfo()->profiles().front()->web_host, "127.0.0.1:4433");
}

TEST(server_profiles, selecting_hands_the_argument_over_and_saves_once_loaded)
{
    morvek::test::temp_context fixture;
    auto& profiles = *fixture.context()->optioninfo();
    auto& config = fixture.config();
    const auto built_in = profiles.profiles().front();

    profiles.select_profile(built_in);
    EXPECT_EQ(profiles.current_profile().lock(), built_in);
    EXPECT_EQ(config.profile_argument(), built_in->argument);
    // Selecting a profile before load writes nothing to the data list.
    EXPECT_FALSE(std::filesystem::exists(config.data_list_path())) << "saved before load";

    // After load, selecting an added profile also saves, creating the data list.
    config.load();
    profiles.add_profile("Second", "second-arg", "web", "client", "");
    profiles.select_profile(profiles.profiles().back());
    EXPECT_EQ(config.profile_argument(), "second-arg");
    EXPECT_TRUE(std::filesystem::exists(config.data_list_path()));

    // A profile from elsewhere changes nothing.
    profiles.select_profile(std::make_shared<morvek::core::server_profile>(*built_in));
    EXPECT_EQ(profiles.current_profile().lock(), profiles.profiles().back());
    EXPECT_EQ(config.profile_argument(), "second-arg");
}

TEST(server_profiles, selecting_without_a_context_changes_nothing)
{
    // With an expired context, select_profile cannot reach a configuration and leaves no profile
    // current.
    morvek::core::optioninfo orphan{std::weak_ptr<morvek::core::context>()};
    orphan.select_profile(orphan.profiles().front());
    EXPECT_TRUE(orphan.current_profile().expired());
}

} // namespace
