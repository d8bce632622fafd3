/*
 * Checks process_is_running on rows of ids. This process and a running one must count as running;
 * an id no process has, zero, minus one and a value past the id type must not.
 */
#include "platform/src/process_liveness.h"

#include "support/process_ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

struct liveness_row {
    const char* name;
    // A function, so the id is worked out when the test runs, not when the rows are built.
    std::function<std::int64_t()> id;
    bool running;
};

void PrintTo(const liveness_row& row, std::ostream* out)
{
    *out << row.name;
}

class process_liveness : public ::testing::TestWithParam<liveness_row> {};

TEST_P(process_liveness, tells_a_running_process_from_none)
{
    const auto& row = GetParam();
    EXPECT_EQ(morvek::platform::process_is_running(row.id()), row.running);
}

INSTANTIATE_TEST_SUITE_P(
    rows, process_liveness,
    ::testing::Values(liveness_row{"this_process", [] { return morvek::platform::current_process_id(); }, true},
                      liveness_row{"the_first_process", [] { return morvek::test::id_of_a_running_process; }, true},
                      liveness_row{"an_id_no_process_can_have", [] { return morvek::test::id_of_no_process(); }, false},
                      // These name process groups, which a signal would reach as a whole.
                      liveness_row{"zero", [] { return std::int64_t{0}; }, false},
                      liveness_row{"minus_one", [] { return std::int64_t{-1}; }, false},
                      liveness_row{"beyond_the_id_type", [] { return std::int64_t{1} << 40; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
