/*
 * Checks plan_restart, which rewrites each argument that begins with "--restart-count=" followed
 * by a number to that number plus one. It keeps all other arguments in order and unchanged, and
 * reports the last counter's value as count. A count of 0 also appends "--restart-count=1", so the
 * restarted arguments always carry a counter.
 */
#include "core/src/config/restart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct restart_row {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> restarted;
    // Read from the last counter: a negative or missing number gives 0, and a number beyond int is
    // held at 2147483647.
    int count;
};

class plan_restart : public ::testing::TestWithParam<restart_row> {};

TEST_P(plan_restart, rewrites_the_counter_and_keeps_the_rest)
{
    const auto plan = morvek::core::plan_restart(GetParam().arguments);
    EXPECT_EQ(plan.arguments, GetParam().restarted);
    EXPECT_EQ(plan.count, GetParam().count);
}

// Examples: " +2abc" reads as 2 and is written as 3, so leading blanks, a sign and trailing text
// are allowed. "-5" counts as 0 and is written as 1, and the count of 0 then adds a second
// "--restart-count=1". 2147483647 stays as it is and does not overflow on the increment.
INSTANTIATE_TEST_SUITE_P(
    table, plan_restart,
    ::testing::Values(
        restart_row{"no_arguments", {}, {"--restart-count=1"}, 0},
        restart_row{"counter_at_1", {"--restart-count=1"}, {"--restart-count=2"}, 1},
        restart_row{"counter_at_3_reaches_the_limit", {"--restart-count=3"}, {"--restart-count=4"},
                    3},
        restart_row{"others_keep_order_and_text",
                    {"-x", "two words", "--restart-count=2", "--restart"},
                    {"-x", "two words", "--restart-count=3", "--restart"}, 2},
        restart_row{"bare_prefix_passes_and_counts_nothing", {"--restart-count="},
                    {"--restart-count=", "--restart-count=1"}, 0},
        restart_row{"zero_is_rewritten_and_a_first_counter_added", {"--restart-count=0"},
                    {"--restart-count=1", "--restart-count=1"}, 0},
        restart_row{"last_counter_decides", {"--restart-count=2", "--restart-count=1"},
                    {"--restart-count=3", "--restart-count=2"}, 1},
        restart_row{"blanks_sign_and_trailing_text", {"--restart-count= +2abc"},
                    {"--restart-count=3"}, 2},
        restart_row{"no_number_passes_unchanged", {"--restart-count=abc"},
                    {"--restart-count=abc", "--restart-count=1"}, 0},
        restart_row{"negative_counts_as_none", {"--restart-count=-5"},
                    {"--restart-count=1", "--restart-count=1"}, 0},
        restart_row{"most_negative_int_counts_as_none", {"--restart-count=-2147483648"},
                    {"--restart-count=1", "--restart-count=1"}, 0},
        restart_row{"int_maximum_is_not_passed", {"--restart-count=2147483647"},
                    {"--restart-count=2147483647"}, 2147483647},
        restart_row{"beyond_int_is_held_at_the_maximum", {"--restart-count=99999999999999999999"},
                    {"--restart-count=2147483647"}, 2147483647},
        restart_row{"prefix_must_start_the_argument", {"x--restart-count=2"},
                    {"x--restart-count=2", "--restart-count=1"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
