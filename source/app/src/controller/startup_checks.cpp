/*
 * Collects the start-up facts from the context once, then derives the warning dialogs and the
 * settings message from those facts alone. gather copies only the values the checks read, so
 * warnings and settings_problems_text need no context and no system calls. warnings tests each
 * condition on its own and adds one dialog for each condition that holds. The order is always
 * non-ASCII path, then super-user, then unsupported OS. The first two texts are plain text with
 * line feeds, while the unsupported-OS text is HTML.
 */
#include "app/src/controller/startup_checks.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/system/sysinfo.h"
#include "utils/src/format.h"
#include "utils/src/text.h"

#include <algorithm>

namespace morvek::app::startup {

facts gather(const core::context& context)
{
    // Both pointers are dereferenced without a check, so the context must already hold a
    // configuration and a sysinfo.
    const auto& configuration = *context.configuration();
    const auto& system = *context.sysinfo();
    // os_support returns a pair: the support status, and an optional end-of-support date that is
    // copied as it is.
    const auto [support, end_of_support] = system.os_support();
    return {
        .game_directory = utils::path_to_string(configuration.game_directory()),
        .elevated = configuration.is_elevated(),
        .os_support = support,
        .end_of_support = end_of_support,
        .os_version = system.os_version(),
        .accepted_os = configuration.unsupported_os(),
    };
}

bool has_non_ascii(std::string_view text)
{
    // Each byte is cast to unsigned char first, because a plain char may be signed and the bytes
    // of UTF-8 sequences would then compare as negative. For example, "é" (0xC3 0xA9) counts as
    // non-ASCII, while "C:/Games" does not.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

bool shows_unsupported_badge(const facts& facts)
{
    return facts.os_support == core::sysinfo::unsupported;
}

std::vector<warning> warnings(const facts& facts)
{
    std::vector<warning> found;
    if (has_non_ascii(facts.game_directory)) {
        found.push_back({
            warning_kind::non_ascii_path,
            "Warning",
            utils::format(
                "{} is running in a folder with a non-ASCII path (such as containing special characters, "
                "accented letter or non-latin script).\nThis may cause the client to be unstable or some "
                "of its functions not to work correctly or at all.\nIt's recommended to move the game "
                "installation to a folder whose full path is entirely comprised of ASCII characters (such "
                "as latin letters, numbers, dashes and underscores).\n\nIf you decide to ignore this "
                "warning and continue, you acknowledge that you no longer qualify for technical support "
                "until the issue is resolved.",
                launcher_title),
            "Ignore",
        });
    }
    if (facts.elevated) {
        found.push_back({
            warning_kind::super_user,
            "Warning",
            utils::format("{} is running with super-user privileges.\nThis is an unsupported setup, poses "
                          "a security hazard and may cause future errors that are hard to debug.\n\nIf you "
                          "decide to ignore this warning and continue, you acknowledge that you no longer "
                          "qualify for technical support.",
                          launcher_title),
            "Ignore",
        });
    }
    // The warning is skipped only when the accepted system equals the current version string. If
    // nothing was accepted (nullopt), the comparison is unequal and the warning shows. Any change
    // of version brings the warning back.
    if (shows_unsupported_badge(facts) && facts.accepted_os != facts.os_version) {
        // Without a known date, the paragraph is left out entirely, so no empty paragraph appears
        // in the HTML.
        const auto date_paragraph =
            facts.end_of_support
                ? utils::format("<p><em>This OS is no longer receiving feature and security updates since "
                                "{}.</em></p>\n\n",
                                *facts.end_of_support)
                : std::string();
        found.push_back({
            warning_kind::unsupported_os,
            "Warning",
            utils::format(
                "<p>{} detected it's running on <strong><tt>{}</tt></strong>.</p>\n{}<p><strong>This is "
                "an <u>unsupported setup</u>, poses a <u>security hazard</u> and <u>may stop working</u> "
                "at any time in the near future</strong><br/>\nbecause the developers are unable to "
                "ensure that every software component is compatible.</p>\n<p>{} recommends to always "
                "keep your computer up to date with the most recent version of your OS.</p>\n"
                "<strong>If you decide to ignore this warning and continue, <u>you acknowledge that you "
                "no longer qualify for technical support</u>.</strong>",
                launcher_title, facts.os_version, date_paragraph, product_title),
            "Ignore the risk and continue",
        });
    }
    return found;
}

std::string settings_problems_text(const std::vector<std::string>& problems)
{
    // No problems gives an empty string. For example, {"a", "b"} gives "Some settings could not be
    // kept:\na\nb", one problem per line.
    if (problems.empty()) return {};
    std::string text = "Some settings could not be kept:";
    for (const auto& problem : problems) text += "\n" + problem;
    return text;
}

} // namespace morvek::app::startup
