#include "platform/src/whole_file.h"

#include "platform/src/process_liveness.h"

#include <QRandomGenerator>

#include <cstdio>
#include <string>

namespace morvek::platform {

namespace fs = std::filesystem;

namespace {

bool is_decimal_id(std::string_view text)
{
    // An id as own_temporary writes it: no sign, no leading zero, within what a process id holds.
    if (text.empty() || text.size() > 19 || text.front() == '0') return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool is_token(std::string_view text)
{
    // Exactly the form fresh_temporary writes, temporary_token_digits lower-case hex digits;
    // upper-case digits are refused.
    if (text.size() != temporary_token_digits) return false;
    for (const char c : text) {
        if ((c < '0' || c > '9') && (c < 'a' || c > 'f')) return false;
    }
    return true;
}

} // namespace

fs::path own_temporary(const fs::path& file, std::string_view suffix, std::int64_t process_id, std::string_view token)
{
    auto path = file;
    path += std::string(suffix) + "." + std::to_string(process_id) + "." + std::string(token);
    return path;
}

fs::path fresh_temporary(const fs::path& file, std::string_view suffix)
{
    char token[temporary_token_digits + 1];
    // %016llx pads with zeros, so a small draw still gives the full sixteen digits that is_token
    // requires.
    std::snprintf(token, sizeof token, "%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::global()->generate64()));
    return own_temporary(file, suffix, current_process_id(), token);
}

fs::path fresh_temporary_in(const fs::path& folder, std::string_view suffix)
{
    return folder / fresh_temporary(fs::path(), suffix);
}

bool is_temporary_of(const fs::path& file, std::string_view suffix, std::string_view name)
{
    const auto shared = file.filename().string() + std::string(suffix);
    if (!name.starts_with(shared)) return false;
    auto rest = name.substr(shared.size());
    // Example: for file "a.cfg" and suffix ".tmp", "a.cfg.tmp" is the shared name and
    // "a.cfg.tmp.42.<16 hex digits>" is an own one, while "a.cfg.tmp.old" fails below for want of
    // a second dot.
    if (rest.empty()) return true;
    // Anything else beside the file may be the player's: only the exact pattern is ours.
    if (!rest.starts_with('.')) return false;
    rest.remove_prefix(1);
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    return is_decimal_id(rest.substr(0, dot)) && is_token(rest.substr(dot + 1));
}

bool is_temporary_in_folder(std::string_view suffix, std::string_view name)
{
    // "<anything><suffix>.<process id>.<token>", read from its end.
    if (name.size() <= temporary_token_digits || !is_token(name.substr(name.size() - temporary_token_digits))) {
        return false;
    }
    auto rest = name.substr(0, name.size() - temporary_token_digits);
    if (!rest.ends_with('.')) return false;
    rest.remove_suffix(1);
    // rfind takes the last dot, so the id is whatever lies between it and the token, and the
    // suffix may itself hold dots.
    const auto dot = rest.rfind('.');
    if (dot == std::string_view::npos || !is_decimal_id(rest.substr(dot + 1))) return false;
    return rest.substr(0, dot).ends_with(suffix);
}

} // namespace morvek::platform
