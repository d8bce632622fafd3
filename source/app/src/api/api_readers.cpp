// The readers that turn the members of the web API's replies into records. Every member is checked
// for its JSON kind before it is used; a reply is outside input.

#include "app/src/api/api.h"
#include "app/src/api/reply_text_limits.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/config/launcher_files.h"
#include "core/src/patch/file_filter.h"
#include "core/src/crypto/base64.h"
#include "core/src/crypto/session_crypto.h"
#include "core/src/system/sysinfo.h"
#include "utils/src/log/log.h"
#include "utils/src/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace morvek::app {
namespace {

using nlohmann::json;

// Integers keep their low 32 bits, whether the parser stored them signed or unsigned.
std::int32_t as_int32(const json& value)
{
    if (value.is_number_unsigned()) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
}

// A number of either kind as a 32-bit integer; a float is cut toward zero first. A float beyond
// the 64-bit range has no integer value at all.
std::optional<std::int32_t> number_as_int32(const json& value)
{
    if (value.is_number_integer()) return as_int32(value);
    if (!value.is_number_float()) return std::nullopt;
    const double cut = std::trunc(value.get<double>());
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(cut) || cut < -limit || cut >= limit) return std::nullopt;
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(cut))));
}

const json* member(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An optional integer member: its value, or the default when missing or of another kind.
int optional_int(const json& object, const char* key, int fallback)
{
    const json* value = member(object, key);
    return value != nullptr && value->is_number_integer() ? as_int32(*value) : fallback;
}

bool optional_bool(const json& object, const char* key, bool fallback)
{
    const json* value = member(object, key);
    return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

std::optional<std::int32_t> required_int(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    return as_int32(*value);
}

// A text that is only shown, cut at the last whole character within its ceiling.
std::string_view shown_within_ceiling(std::string_view text, const reply_text_field& field)
{
    if (text.size() <= field.max_length) return text;
    const auto shown = utils::whole_characters_within(text, field.max_length);
    MORVEK_LOG_WARNING("The web API sent a {} longer than the {} bytes it may be; its first {} bytes are shown",
                       field.meaning, field.max_length, shown.size());
    return shown;
}

// The text as its reader may take it: whole within the ceiling, cut beyond it when it is only
// shown, none when it is refused.
std::optional<std::string_view> within_ceiling(std::string_view text, const reply_text_field& field)
{
    if (field.beyond == beyond_ceiling_t::cut) return shown_within_ceiling(text, field);
    if (text.size() <= field.max_length) return text;
    MORVEK_LOG_WARNING("The web API sent a {} of {} bytes, longer than the {} it may be", field.meaning, text.size(),
                       field.max_length);
    return std::nullopt;
}

// A text member, measured against its ceiling before anything is done with it.
struct bounded_text {
    std::optional<std::string_view> text; // none when missing, of another kind or refused
    bool too_long = false;                 // refused for its length
};

bounded_text text_member(const json& object, const reply_text_field& field)
{
    const json* value = member(object, field.key);
    if (value == nullptr || !value->is_string()) return {};
    const auto text = within_ceiling(value->get_ref<const std::string&>(), field);
    return {text, !text};
}

// A required text member: none when it is missing, of another kind or refused.
std::optional<std::string> required_text(const json& object, const reply_text_field& field)
{
    const auto text = text_member(object, field).text;
    if (!text) return std::nullopt;
    return std::string(*text);
}

// The first byte of a text member, whatever follows it; a missing, empty or non-text member keeps
// the default.
char first_char(const json& object, const char* key, char fallback)
{
    const json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return fallback;
    const auto& text = value->get_ref<const std::string&>();
    return text.empty() ? fallback : text.front();
}

// A character's name comes in Base64: no more of it is decoded than the longest name shown takes,
// and a byte beyond, which tells a name that must be cut.
std::string character_name(const json& object)
{
    const auto& field = reply_text::character_name;
    const json* value = member(object, field.key);
    if (value == nullptr || !value->is_string()) return {};
    const auto name = core::base64_decode_start(value->get_ref<const std::string&>(), field.max_length + 1);
    return std::string(shown_within_ceiling(name, field));
}

// A revision or a launcher version longer than any names nothing that an update could be checked
// against: the patch information that announces it is malformed as a whole, where another fault of
// its client version only costs the update summary.
bool names_no_version(const json& client_version)
{
    return text_member(client_version, reply_text::gamedata_rev).too_long
           || text_member(client_version, reply_text::launcherdata_rev).too_long
           || text_member(client_version, reply_text::launcher_version).too_long;
}

auto invalid() { return utils::fail(utils::error::invalid_argument); }

} // namespace

utils::result<r_accountlist_info> api::read_accountlist_info(const json& value) const
{
    if (!value.is_object()) return invalid();
    const auto mid = required_int(value, "mid");
    auto email = required_text(value, reply_text::email);
    auto display_name = required_text(value, reply_text::display_name);
    const json* accounts = member(value, "gameaccounts");
    const json* characters = member(value, "characters");
    if (!mid || *mid <= 0 || !email || email->empty() || !display_name || display_name->empty() || accounts == nullptr
        || characters == nullptr) {
        return invalid();
    }
    return r_accountlist_info{*mid, std::move(*email), std::move(*display_name), read_game_account_list(*accounts),
                              read_character_list(*characters)};
}

std::vector<r_gameaccount_info> api::read_game_account_list(const json& value) const
{
    std::vector<r_gameaccount_info> accounts;
    if (!value.is_array()) return accounts;
    for (const auto& element : value) {
        if (auto account = read_game_account(element)) accounts.push_back(std::move(*account));
    }
    return accounts;
}

utils::result<r_gameaccount_info> api::read_game_account(const json& value) const
{
    if (!value.is_object()) return invalid();
    const auto aid = required_int(value, "aid");
    const auto uid_cipher = required_text(value, reply_text::account_uid);
    if (!aid || *aid <= 0 || !uid_cipher) return invalid();
    auto uid = session().decrypt_session(*uid_cipher);
    if (uid.empty()) return invalid();
    return r_gameaccount_info{*aid,
                              std::move(uid),
                              optional_int(value, "level", 0),
                              optional_int(value, "state", 5),
                              optional_int(value, "count", 0),
                              first_char(value, "sex", 'M'),
                              optional_bool(value, "online", false)};
}

std::vector<r_character_info> api::read_character_list(const json& value) const
{
    std::vector<r_character_info> characters;
    if (!value.is_array()) return characters;
    for (const auto& element : value) {
        if (auto character = read_character(element)) characters.push_back(std::move(*character));
    }
    return characters;
}

utils::result<r_character_info> api::read_character(const json& value) const
{
    if (!value.is_object()) return invalid();
    const auto aid = required_int(value, "aid");
    const auto cid = required_int(value, "cid");
    if (!aid || *aid <= 0 || !cid || *cid <= 0) return invalid();
    return r_character_info{
        *cid,
        {*aid, optional_int(value, "slot", 0)},
        character_name(value),
        {optional_int(value, "blevel", 1), optional_int(value, "jlevel", 1),
         static_cast<core::game::job_id>(optional_int(value, "job", 0))},
        {optional_int(value, "hstyle", 1), optional_int(value, "hcolor", 1),
         optional_int(value, "ccolor", 0), optional_int(value, "skin", 0)},
        first_char(value, "sex", 'M'),
        optional_bool(value, "online", false),
        optional_int(value, "gmlevel", 0),
        optional_int(value, "state", 0)};
}

std::optional<r_patch_info> api::read_patch_info(const json& value) const
{
    if (!value.is_object()) return std::nullopt;
    const json* session_value = member(value, "session");
    if (session_value == nullptr || !read_session_info(*session_value)) return std::nullopt;

    r_patch_info info;
    auto& [servers, notice, client] = info;
    if (const json* list = member(value, "servers")) servers = read_server_list(*list);
    if (const json* notice_value = member(value, "notice")) {
        notice = read_server_notice(*notice_value);
    } else {
        notice = {core::patch_info::server_mode{}, {}};
    }
    if (const json* version = member(value, "clientversion")) {
        if (version->is_object() && names_no_version(*version)) return std::nullopt;
        if (auto summary = read_client_version(*version)) client = std::move(*summary);
    }
    return info;
}

bool api::read_session_info(const json& value) const
{
    if (!value.is_object()) return false;
    auto& crypto = session();
    const auto id_cipher = text_member(value, reply_text::session_id);
    const auto server_key = text_member(value, reply_text::session_key);
    // A session that cannot be one leaves the one before as it was.
    if (id_cipher.too_long || server_key.too_long) return false;
    if (server_key.text) crypto.set_server_key(std::string(*server_key.text));
    crypto.set_session_id(id_cipher.text && !id_cipher.text->empty()
                              ? crypto.decrypt_session(std::string(*id_cipher.text))
                              : std::string{});
    return crypto.is_ready();
}

r_server_status_map api::read_server_list(const json& value) const
{
    r_server_status_map servers;
    if (!value.is_object()) return servers;
    // The object's members come in ascending key order, so of "01" and "1" the latter wins.
    for (const auto& [key, entry] : value.items()) {
        if (!entry.is_object()) continue;
        if (auto server = read_server_entry(key, entry)) servers[server->first] = server->second;
    }
    return servers;
}

utils::result<std::pair<core::patch_info::server_type, core::patch_info::online_status>>
api::read_server_entry(const std::string& key, const json& value) const
{
    if (!value.is_object()) return invalid();
    std::int32_t number = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), number);
    if (ec != std::errc{}) return invalid();
    const auto type = static_cast<core::patch_info::server_type>(number);
    if (!core::patch_info::server_type_names.contains(type)) return invalid();
    const auto status = required_int(value, "status");
    // The name is checked, not kept: its length means nothing here.
    const json* name = member(value, "name");
    if (!status || name == nullptr || !name->is_string()) return invalid();
    return std::pair{type, static_cast<core::patch_info::online_status>(*status)};
}

r_server_notice api::read_server_notice(const json& value) const
{
    r_server_notice notice{core::patch_info::server_mode{}, {}};
    if (!value.is_object()) return notice;
    notice.first = static_cast<core::patch_info::server_mode>(optional_int(value, "status", 0));
    const auto& field = reply_text::notice;
    const json* message = member(value, field.key);
    if (message == nullptr || !message->is_array()) return notice;
    auto& text = notice.second;
    // Joined no further than one byte beyond the ceiling: enough to cut it at a whole character.
    const std::size_t joined_at_most = field.max_length + 1;
    for (const auto& line : *message) {
        // A line that is not text is skipped; the rest of the notice still shows.
        if (!line.is_string()) continue;
        if (text.size() >= joined_at_most) break;
        if (!text.empty()) text += '\n';
        text.append(line.get_ref<const std::string&>(), 0, joined_at_most - std::min(text.size(), joined_at_most));
    }
    text.resize(shown_within_ceiling(text, field).size());
    return notice;
}

utils::result<core::clientupdate_shortdata> api::read_client_version(const json& value) const
{
    if (!value.is_object()) return invalid();
    auto gamedata_rev = required_text(value, reply_text::gamedata_rev);
    auto launcherdata_rev = required_text(value, reply_text::launcherdata_rev);
    const json* version = member(value, "launcher_ver");
    const json* gamedata_filters = member(value, "gamedata_filters");
    const json* launcherdata_filters = member(value, "launcherdata_filters");
    if (!gamedata_rev || !launcherdata_rev || version == nullptr || gamedata_filters == nullptr
        || launcherdata_filters == nullptr) {
        return invalid();
    }

    std::optional<std::tuple<int, int, int>> triplet;
    if (version->is_array()) {
        if (version->size() == 3) {
            const auto major = number_as_int32((*version)[0]);
            const auto minor = number_as_int32((*version)[1]);
            const auto patch = number_as_int32((*version)[2]);
            if (major && minor && patch) triplet = std::tuple{*major, *minor, *patch};
        }
    } else if (const auto text = required_text(value, reply_text::launcher_version)) {
        triplet = parse_version_triplet(*text);
    }
    if (!triplet) return invalid();

    auto game_filters = core::read_file_filters(*gamedata_filters);
    if (!game_filters) {
        MORVEK_LOG_WARNING("Game data filters of the patch information: {}", game_filters.error().message);
        return std::unexpected(game_filters.error().code);
    }
    auto launcher_filters = core::read_file_filters(*launcherdata_filters);
    if (!launcher_filters) {
        MORVEK_LOG_WARNING("Launcher data filters of the patch information: {}",
                           launcher_filters.error().message);
        return std::unexpected(launcher_filters.error().code);
    }
    auto& launcher_list = **launcher_filters;
    // The launcher's own plug-ins beside the executable; the server's filters must never touch them.
    auto plugin_filter = core::make_file_filter(utils::format("^{}/", core::launcher_files::versioned_folder),
                                                core::file_filter_type::readonly);
    if (!plugin_filter) return utils::fail(utils::error::parse_failed);
    launcher_list.insert(launcher_list.begin(), std::move(*plugin_filter));

    core::clientupdate_shortdata summary;
    summary.gamedata_rev = std::move(*gamedata_rev);
    summary.launcherdata_rev = std::move(*launcherdata_rev);
    const auto [major, minor, patch] = *triplet;
    summary.launcher_ver = {static_cast<std::uint32_t>(major), static_cast<std::uint32_t>(minor),
                            static_cast<std::uint32_t>(patch)};
    summary.gamedata_filters = std::move(*game_filters);
    summary.launcherdata_filters = std::move(*launcher_filters);
    return summary;
}

std::optional<std::tuple<int, int, int>> api::parse_version_triplet(const std::string& text)
{
    const auto parts = utils::split(text, ".");
    if (parts.size() != 3) return std::nullopt;
    std::array<int, 3> numbers{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& part = parts[i];
        if (part.empty()) return std::nullopt;
        for (const char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
        }
        std::int32_t number = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
        numbers[i] = number;
    }
    return std::tuple{numbers[0], numbers[1], numbers[2]};
}

utils::result<r_token_data> api::read_token_data(const json& value) const
{
    if (!value.is_object()) return invalid();
    const auto uid_cipher = required_text(value, reply_text::token_uid);
    const auto token_cipher = required_text(value, reply_text::token);
    if (!uid_cipher || !token_cipher) return invalid();
    auto uid = strip_unsafe_chars(session().decrypt_session(*uid_cipher));
    if (uid.size() < 4 || uid.size() > 24) return invalid();
    auto token = session().decrypt_session(*token_cipher);
    if (token.size() != 40) return invalid();
    return r_token_data{std::move(uid), std::move(token)};
}

std::string api::strip_unsafe_chars(const std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                          || c == '_' || c == ' ' || c == '-';
        if (safe) kept.push_back(c);
    }
    return kept;
}

} // namespace morvek::app
