/*
 * Checks morvek::gui::job_name over a table of ids and sexes, one parameterised test per row
 * comparing the returned name with the expected one. The rows probe the first and last id of three
 * ranges, the gaps inside and between them, and the int limits. They also cover jobs named for one
 * sex only, where the other sex or '\0' yields "Unknown Job".
 */
#include "gui/src/lists/job_name.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// One row of the table; name becomes the gtest case name through the lambda at the end of the
// instantiation, so it must be unique and hold only letters, digits and underscores.
struct job_case {
    const char* name;
    int job;
    // 'M', 'F' or '\0'; a job open to both sexes ignores it, as the Guardian row with '\0' shows.
    char sex;
    const char* expected;
};

class job_name_cases : public ::testing::TestWithParam<job_case> {};

TEST_P(job_name_cases, names_the_job)
{
    const auto& row = GetParam();
    EXPECT_EQ(morvek::gui::job_name(row.job, row.sex), row.expected);
}

// Each row runs as its own case; "Unknown Job" marks an id, or an id and sex pair, that names
// nothing, e.g. 19 with 'F' while 19 with 'M' is "Troubadour".
INSTANTIATE_TEST_SUITE_P(
    job_name, job_name_cases,
    ::testing::Values(
        job_case{"first_id", 0, 'M', "Initiate"},
        job_case{"negative_id", -1, 'M', "Unknown Job"},
        job_case{"smallest_id", INT_MIN, 'F', "Unknown Job"},
        job_case{"gap_at_13", 13, 'M', "Unknown Job"},
        job_case{"after_the_gap", 14, 'F', "Templar"},
        job_case{"male_only_for_a_man", 19, 'M', "Troubadour"},
        job_case{"male_only_for_a_woman", 19, 'F', "Unknown Job"},
        job_case{"female_only_for_a_woman", 20, 'F', "Performer"},
        job_case{"female_only_for_a_man", 20, 'M', "Unknown Job"},
        job_case{"sex_specific_without_sex", 20, '\0', "Unknown Job"},
        job_case{"gap_at_21", 21, 'M', "Unknown Job"},
        job_case{"gap_at_22", 22, 'F', "Unknown Job"},
        job_case{"last_of_the_first_range", 25, 'M', "Infiltrator"},
        job_case{"after_the_first_range", 26, 'M', "Unknown Job"},
        job_case{"before_the_second_range", 4000, 'M', "Unknown Job"},
        job_case{"first_of_the_second_range", 4001, 'F', "Elder Initiate"},
        job_case{"gap_at_4014", 4014, 'M', "Unknown Job"},
        job_case{"skald_for_a_man", 4020, 'M', "Skald"},
        job_case{"skald_for_a_woman", 4020, 'F', "Unknown Job"},
        job_case{"dervish_for_a_woman", 4021, 'F', "Dervish"},
        job_case{"dervish_for_a_man", 4021, 'M', "Unknown Job"},
        job_case{"gap_at_4022", 4022, 'F', "Unknown Job"},
        job_case{"first_of_the_third_range", 4023, 'M', "Youngling"},
        job_case{"gap_at_4036", 4036, 'M', "Unknown Job"},
        job_case{"young_troubadour_for_a_man", 4042, 'M', "Young Troubadour"},
        job_case{"young_troubadour_for_a_woman", 4042, 'F', "Unknown Job"},
        job_case{"young_performer_for_a_woman", 4043, 'F', "Young Performer"},
        job_case{"young_performer_for_a_man", 4043, 'M', "Unknown Job"},
        job_case{"gap_at_4044", 4044, 'M', "Unknown Job"},
        job_case{"gap_at_4048", 4048, 'F', "Unknown Job"},
        job_case{"last_id", 4049, 'M', "Spiritbinder"},
        job_case{"after_the_last_id", 4050, 'M', "Unknown Job"},
        job_case{"largest_id", INT_MAX, 'M', "Unknown Job"},
        job_case{"any_sex_for_a_common_job", 7, '\0', "Guardian"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
