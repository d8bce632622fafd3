#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvek::core {
class context;
}

// The warnings the launcher gives at start about a setup it does not support: a game folder
// whose path is not plain ASCII, super-user rights, an operating system out of support.
namespace morvek::app::startup {

inline constexpr std::string_view launcher_title = "Quilmar Launcher";
inline constexpr std::string_view product_title = "Quilmar Online";

// What the checks look at, gathered once at start.
struct facts {
    std::string game_directory; // UTF-8
    bool elevated = false;
    std::uint32_t os_support = 0; // a core::sysinfo support status
    std::optional<std::string> end_of_support;
    std::string os_version;
    // The system the user already accepted to run on, unsupported as it is.
    std::optional<std::string> accepted_os;
};

facts gather(const core::context& context);

enum class warning_kind {
    non_ascii_path,
    super_user,
    unsupported_os,
};

struct warning {
    warning_kind kind;
    std::string title;
    std::string text;
    // The first button; the second is always "Close", which ends the run.
    std::string first_button;
};

// Any byte above 0x7F.
bool has_non_ascii(std::string_view text);

// Whether the blinking unsupported-setup badge shows: on every start on an unsupported system.
bool shows_unsupported_badge(const facts& facts);

// The warnings to show, in order; each is independent of the others.
std::vector<warning> warnings(const facts& facts);

// Tells the user which settings files could not be read or saved, one sentence a line; empty
// when there is nothing to tell. Shown at start, so a setting that will not stick is known before
// the user changes it in vain.
std::string settings_problems_text(const std::vector<std::string>& problems);

} // namespace morvek::app::startup
