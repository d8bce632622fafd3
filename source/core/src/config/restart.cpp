/*
 * Builds the arguments for the launcher's restart of itself, carrying a counter of restarts in a
 * row, and puts the launcher's backup back where a self-update left it missing or unable to run.
 * read_count parses the counter's value, rewrite_restart_argument raises it by one, and
 * plan_restart applies that to every argument.
 */
#include "core/src/config/restart.h"

#include "core/src/config/launcher_files.h"
#include "platform/src/file_replace.h"
#include "utils/src/format.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <charconv>
#include <limits>
#include <optional>

namespace morvek::core {
namespace {

// The number at the start of the text, after blanks and a sign; the rest is ignored. A number
// beyond the int range is held at its end, and a negative one counts as no restart yet.
std::optional<int> read_count(std::string_view text)
{
    // Blanks and the sign are taken by hand, since std::from_chars for int takes neither blanks
    // nor a plus. For example " 7x" gives 7, "+2" gives 2, "-5" gives 0, "99999999999" gives the
    // int maximum, and "" or "x" gives nothing.
    std::size_t position = 0;
    while (position < text.size() && utils::is_space(text[position])) ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    const auto digits = text.substr(position);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;

    int value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Any negative number, however large, is 0, so the range test below only meets positive ones.
    if (negative) return 0;
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<int>::max();
    return value;
}

} // namespace

std::string rewrite_restart_argument(const std::string& argument, int& count)
{
    // An argument no longer than the prefix, the bare prefix included, passes as it is.
    if (argument.size() <= restart_count_prefix.size() || !argument.starts_with(restart_count_prefix)) {
        return argument;
    }
    const auto value = read_count(std::string_view(argument).substr(restart_count_prefix.size()));
    if (!value) return argument;
    count = *value;
    // Held at the int maximum rather than overflow; "--restart-count=2" sets count to 2 and gives
    // "--restart-count=3".
    const int next = count == std::numeric_limits<int>::max() ? count : count + 1;
    return utils::format("{}{}", restart_count_prefix, next);
}

restart_plan plan_restart(std::span<const std::string> arguments)
{
    restart_plan plan;
    // One slot more for the counter that may be appended.
    plan.arguments.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        plan.arguments.push_back(rewrite_restart_argument(argument, plan.count));
    }
    if (plan.count == 0) plan.arguments.push_back(utils::format("{}{}", restart_count_prefix, 1));
    return plan;
}

bool restore_launcher(const std::filesystem::path& launcher)
{
    if (launcher.empty()) return false;
    const auto backup = launcher_files::backup_of(launcher);
    // An empty path above or anything but a reported restore returns false, with no log.
    if (!platform::restore_from_backup(launcher, backup, launcher_files::update_temporary_suffix)) return false;
    MORVEK_LOG_WARNING("The launcher {} was missing after an interrupted update; its backup {} was put back",
                       utils::path_to_string(launcher), utils::path_to_string(backup));
    return true;
}

std::string undo_launcher_update(const std::filesystem::path& launcher)
{
    const auto backup = launcher_files::backup_of(launcher);
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable backup from throwing; both give this
    // reason.
    if (!std::filesystem::is_regular_file(backup, ec)) {
        return utils::format("its backup {} is not there", utils::path_to_string(backup));
    }
    if (const auto failed = platform::replace_file(backup, launcher, launcher_files::update_temporary_suffix)) {
        return utils::format("its backup {} could not be put back: {}", utils::path_to_string(backup),
                             failed.message());
    }
    return {};
}

} // namespace morvek::core
