/*
 * Finds a job's display name by binary search over a constexpr table sorted by id, which the
 * static_assert checks when the code is built, so an entry added out of order fails to compile.
 * Ids missing from the table, such as 13, 21 or 4014, give "Unknown Job". So does a job kept for
 * one sex when it is looked up with any other sex value, including '\0'.
 */
#include "gui/src/lists/job_name.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace morvek::gui {
namespace {

// One row of the table; a name is a view of a string literal, so it lives for the whole program.
struct job_entry {
    int id;
    std::string_view name;
    // '\0' for every sex, else the only sex the job exists for.
    char only_sex;
};

// Sorted by id, for the binary search below.
constexpr std::array jobs{
    job_entry{0, "Initiate", '\0'},
    job_entry{1, "Fighter", '\0'},
    job_entry{2, "Mystic", '\0'},
    job_entry{3, "Bowman", '\0'},
    job_entry{4, "Cleric", '\0'},
    job_entry{5, "Trader", '\0'},
    job_entry{6, "Cutpurse", '\0'},
    job_entry{7, "Guardian", '\0'},
    job_entry{8, "Healer", '\0'},
    job_entry{9, "Sorcerer", '\0'},
    job_entry{10, "Artisan", '\0'},
    job_entry{11, "Tracker", '\0'},
    job_entry{12, "Shadow", '\0'},
    job_entry{14, "Templar", '\0'},
    job_entry{15, "Ascetic", '\0'},
    job_entry{16, "Savant", '\0'},
    job_entry{17, "Scoundrel", '\0'},
    job_entry{18, "Brewer", '\0'},
    job_entry{19, "Troubadour", 'M'},
    job_entry{20, "Performer", 'F'},
    job_entry{23, "Grand Initiate", '\0'},
    job_entry{24, "Marksman", '\0'},
    job_entry{25, "Infiltrator", '\0'},
    job_entry{4001, "Elder Initiate", '\0'},
    job_entry{4002, "Elder Fighter", '\0'},
    job_entry{4003, "Elder Mystic", '\0'},
    job_entry{4004, "Elder Bowman", '\0'},
    job_entry{4005, "Elder Cleric", '\0'},
    job_entry{4006, "Elder Trader", '\0'},
    job_entry{4007, "Elder Cutpurse", '\0'},
    job_entry{4008, "Lord Guardian", '\0'},
    job_entry{4009, "Elder Healer", '\0'},
    job_entry{4010, "Elder Sorcerer", '\0'},
    job_entry{4011, "Master Artisan", '\0'},
    job_entry{4012, "Sharpshooter", '\0'},
    job_entry{4013, "Shadow Lord", '\0'},
    job_entry{4015, "Exarch", '\0'},
    job_entry{4016, "Grandmaster", '\0'},
    job_entry{4017, "Loremaster", '\0'},
    job_entry{4018, "Prowler", '\0'},
    job_entry{4019, "Transmuter", '\0'},
    job_entry{4020, "Skald", 'M'},
    job_entry{4021, "Dervish", 'F'},
    job_entry{4023, "Youngling", '\0'},
    job_entry{4024, "Young Fighter", '\0'},
    job_entry{4025, "Young Mystic", '\0'},
    job_entry{4026, "Young Bowman", '\0'},
    job_entry{4027, "Young Cleric", '\0'},
    job_entry{4028, "Young Trader", '\0'},
    job_entry{4029, "Young Cutpurse", '\0'},
    job_entry{4030, "Young Guardian", '\0'},
    job_entry{4031, "Young Healer", '\0'},
    job_entry{4032, "Young Sorcerer", '\0'},
    job_entry{4033, "Young Artisan", '\0'},
    job_entry{4034, "Young Tracker", '\0'},
    job_entry{4035, "Young Shadow", '\0'},
    job_entry{4037, "Young Templar", '\0'},
    job_entry{4038, "Young Ascetic", '\0'},
    job_entry{4039, "Young Savant", '\0'},
    job_entry{4040, "Young Scoundrel", '\0'},
    job_entry{4041, "Young Brewer", '\0'},
    job_entry{4042, "Young Troubadour", 'M'},
    job_entry{4043, "Young Performer", 'F'},
    job_entry{4045, "Grand Youngling", '\0'},
    job_entry{4046, "Pugilist", '\0'},
    job_entry{4047, "Grand Pugilist", '\0'},
    job_entry{4049, "Spiritbinder", '\0'},
};

// lower_bound below is only correct on a sorted range; this check turns an out-of-order entry into
// a build error.
static_assert(std::ranges::is_sorted(jobs, {}, &job_entry::id));

} // namespace

std::string job_name(int job, char sex)
{
    // Finds the first entry whose id is not below job. For job 13, that is Templar (14), whose id
    // differs, so the result is "Unknown Job".
    const auto found = std::ranges::lower_bound(jobs, job, {}, &job_entry::id);
    if (found == jobs.end() || found->id != job) return "Unknown Job";
    // Job 19 with 'M' gives "Troubadour"; with 'F' or '\0', it gives "Unknown Job".
    if (found->only_sex != '\0' && found->only_sex != sex) return "Unknown Job";
    return std::string(found->name);
}

} // namespace morvek::gui
