// Failed downloads are tried again with patience: the worker waits before each new attempt, the
// waits grow, a server's Retry-After is honoured up to a cap, and a stop ends a wait at once.
// Measured on the patch server's journal, with lower bounds only: a wait is at least as long as
// asked, however busy the machine.

#include "core/src/update/download_request.h"
#include "core/src/update/download_retry.h"
#include "core/src/update/update_failure.h"
#include "core/src/update/updater.h"

#include "support/bounded_run.h"
#include "support/log_capture.h"
#include "support/updater_harness.h"
#include "support/updater_scenarios_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using morvek::core::download_retry;
using morvek::test::change_ten_bytes;
using morvek::test::updater_scenarios;

// The journal's times are written to the millisecond, cut rather than rounded, and a timer counts
// whole milliseconds: a wait may show up to this much shorter than it was.
constexpr qint64 measure_slack_ms = 2;

struct answer {
    int status = 0;
    QDateTime time;
};

// The answers the patch server gave for one path, oldest first.
std::vector<answer> answers_for(const nlohmann::json& journal, const std::string& path)
{
    std::vector<answer> out;
    for (const auto& entry : journal) {
        if (entry.value("path", std::string{}) != path) continue;
        out.push_back({entry.value("status", 0),
                       QDateTime::fromString(QString::fromStdString(entry.value("time", std::string{})),
                                             Qt::ISODateWithMs)});
    }
    return out;
}

// Milliseconds between consecutive answers.
std::vector<qint64> gaps_between(const std::vector<answer>& answers)
{
    std::vector<qint64> out;
    for (std::size_t i = 1; i < answers.size(); ++i) out.push_back(answers[i - 1].time.msecsTo(answers[i].time));
    return out;
}

class download_waits : public updater_scenarios {
protected:
    // Publishes data one changed block ahead of an installation; returns that block's resource.
    std::string publish_one_changed_block()
    {
        const auto block = change_ten_bytes(game_source_);
        publish("r2", launcher_rev_);
        return block;
    }
};

TEST_F(download_waits, a_short_outage_is_waited_out_as_the_server_asks)
{
    morvek::test::updater_harness harness;
    // The program's own cap: the server's one second is honoured as asked.
    harness.updater().set_download_retry({download_retry::default_attempts, 10ms, download_retry::default_retry_after_cap});
    ASSERT_TRUE(service_->clear_journal());
    ASSERT_TRUE(service_->set_patch_switch("*", {{"unavailable_ms", 1000}, {"retry_after", 1}}));

    ASSERT_TRUE(harness.run(info()));
    ASSERT_EQ(harness.ok, std::optional<bool>(false)) << (harness.failures.empty() ? "" : harness.failures[0]);
    EXPECT_EQ(installed_game(harness), source_game());

    // Each refused resource was asked for again, and never sooner than the server said.
    const auto journal = this->journal();
    std::set<std::string> refused;
    for (const auto& entry : journal) {
        if (entry.value("status", 0) == 503) refused.insert(entry.value("path", std::string{}));
    }
    ASSERT_FALSE(refused.empty()) << "the switch refused nothing";
    for (const auto& path : refused) {
        const auto answers = answers_for(journal, path);
        ASSERT_GE(answers.size(), 2u) << path;
        EXPECT_EQ(answers.back().status, 200) << path;
        const auto gaps = gaps_between(answers);
        for (std::size_t i = 0; i < gaps.size(); ++i) {
            EXPECT_GE(gaps[i], 1000 - measure_slack_ms) << path << ", after attempt " << i + 1;
        }
    }
}

TEST_F(download_waits, the_waits_between_attempts_grow_and_the_failure_names_the_status)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    const auto block = publish_one_changed_block();
    constexpr auto first_wait = 100ms;
    harness.updater().set_download_retry({4, first_wait, first_wait});
    ASSERT_TRUE(service_->set_patch_switch(block, {{"fail", 503}}));

    ASSERT_TRUE(harness.run(info()));
    EXPECT_EQ(harness.failures, std::vector<std::string>{"Download error: " + block + ": HTTP status 503"});
    EXPECT_EQ(harness.failure_kinds, std::vector{morvek::core::update_failure_t::from_the_server});

    const auto answers = answers_for(journal(), block);
    ASSERT_EQ(answers.size(), 4u);
    const auto gaps = gaps_between(answers);
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        EXPECT_GE(gaps[i], (first_wait.count() << i) - measure_slack_ms) << "after attempt " << i + 1;
    }
}

TEST_F(download_waits, a_retry_after_above_the_cap_waits_only_the_cap)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    const auto block = publish_one_changed_block();
    constexpr auto cap = 300ms;
    harness.updater().set_download_retry({4, 10ms, cap});
    // An hour, which a run bounded to minutes cannot wait.
    ASSERT_TRUE(service_->set_patch_switch(block, {{"fail", 503}, {"retry_after", 3600}, {"times", 1}}));

    ASSERT_TRUE(harness.run(info())) << "the server's hour was waited";
    ASSERT_EQ(harness.ok, std::optional<bool>(false)) << (harness.failures.empty() ? "" : harness.failures[0]);
    EXPECT_EQ(installed_game(harness), source_game());
    const auto answers = answers_for(journal(), block);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_GE(gaps_between(answers)[0], cap.count() - measure_slack_ms) << "the cap was not waited";
}

TEST_F(download_waits, a_stop_ends_a_wait_at_once)
{
    morvek::test::updater_harness harness;
    ASSERT_NO_FATAL_FAILURE(install(harness));
    const auto block = publish_one_changed_block();
    // A wait past the bound asked for and allowed: a stop that waited for it could not pass below.
    constexpr auto asked = std::chrono::duration_cast<std::chrono::seconds>(morvek::test::held_past_the_bound);
    harness.updater().set_download_retry({4, 10ms, asked});
    ASSERT_TRUE(service_->set_patch_switch(block, {{"fail", 503}, {"retry_after", asked.count()}}));

    harness.clear();
    const morvek::test::log_capture log;
    harness.updater().check_for_update(info(), {5, 0, 10}, false);
    // The worker says when it starts to wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("Trying " + block + " again in " + std::to_string(morvek::test::held_past_the_bound_ms) + " ms")
                                             || !harness.failures.empty(); },
                                morvek::test::must_happen_within_ms)) << "no wait began";
    morvek::test::finish_here_within(morvek::test::must_happen_within, "the stop, which must not wait for the retry's wait",
                                     [&] { harness.updater().stop(); });

    // Whatever the ended threads sent is delivered now.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(harness.failures.empty()) << harness.failures[0];
    EXPECT_FALSE(harness.ok.has_value());
    EXPECT_EQ(answers_for(journal(), block).size(), 1u) << "tried again without waiting";
}

} // namespace
