// What a server can make the launcher hold through one text: every text field of a patch database
// and of the web API's replies has a ceiling, and a digest is exactly 40 hex digits. A longer text
// that is compared or sent back refuses what holds it; one that is only shown is cut at the last
// whole character within its ceiling. Either way the log says which field it was, and the text
// costs little more than the parser's own look at it. One table for both, since both read the same
// server's text.

#include "app/src/api/api.h"
#include "app/src/api/reply_text_limits.h"
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/crypto/base64.h"
#include "core/src/crypto/session_crypto.h"
#include "core/src/patch/data_version_length.h"
#include "core/src/patch/patchdb_reader.h"
#include "core/src/text/json_nesting.h"
#include "support/api_test_support.h"
#include "support/log_capture.h"
#include "support/memory_watch.h"
#include "support/sanitizer_quarantine.h"
#include "support/temp_context.h"
#include "utils/src/text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using morvek::app::api;
using nlohmann::json;

constexpr std::size_t mib = 1024 * 1024;
// A long text of a database: the reader's ceiling (max_patchdb_bytes) allows hundreds of
// megabytes; this much shows the cost per byte.
constexpr std::size_t database_text_bytes = 64 * mib;
// A long text of a reply: nearly all a reply may hold.
constexpr std::size_t reply_text_bytes = api::max_reply_bytes - 4096;
// A digest two hex digits too long: no length but exactly 40 is one.
constexpr std::size_t digest_plus_one_byte = 42;

const std::string digest_a = "0123456789abcdef0123456789abcdef01234567";

// A character of three bytes, as names in many scripts are made of.
const std::string cjk_character = "\xe5\x90\x8d";

class text_field_ceilings;

// What a reply reader made of the long text: what its record keeps of it, or none when it refused
// the value that holds the text.
using kept_t = std::optional<std::string>;

struct ceiling_row {
    std::string name;
    std::function<std::string()> long_text;
    // The database's text or the reply's body around the long text.
    std::function<std::string(text_field_ceilings&, const std::string& long_text)> text;
    // A database row: the reader's message. A reply row: the start of the log line that names the
    // field, empty where nothing is worth a line.
    std::string names_the_field;
    // A reply row: what the reader keeps.
    std::function<kept_t(const api&, const json& reply)> read;
    // A reply row: how many bytes of the long text's start the record keeps, none when the reader
    // refuses the value that holds it.
    std::optional<std::size_t> kept_bytes;
};

std::function<std::string()> repeated(const std::string& piece, std::size_t count)
{
    return [piece, count] {
        std::string text;
        text.reserve(piece.size() * count);
        for (std::size_t i = 0; i < count; ++i) text += piece;
        return text;
    };
}

void PrintTo(const ceiling_row& row, std::ostream* out)
{
    *out << row.name;
}

class text_field_ceilings : public morvek::test::api_session_suite<::testing::TestWithParam<ceiling_row>> {
public:
    // A patch information whose session is ready, with the members given.
    std::string patch_info_reply(json members)
    {
        members["session"] = {{"sessionkey", server_key},
                              {"sessionid", crypto().encrypt_session(std::string(40, 's'))}};
        return json{{"version", 5}, {"status", 0}, {"patchinfo", std::move(members)}}.dump();
    }

    json client_version(const std::string& key, const std::string& text)
    {
        json version = {{"gamedata_rev", "r1"}, {"launcherdata_rev", "r1"}, {"launcher_ver", "5.0.10"},
                        {"gamedata_filters", json::array()}, {"launcherdata_filters", json::array()}};
        version[key] = text;
        return version;
    }
};

class text_field_ceilings_at_the_ceiling : public text_field_ceilings {};

TEST_P(text_field_ceilings, a_longer_text_is_refused_or_cut_naming_the_field)
{
    const auto& row = GetParam();
    const auto long_text = row.long_text();
    const auto text = row.text(*this, long_text);
    const bool database = !row.read;

    morvek::test::log_capture log;
    const morvek::test::memory_watch memory;
    std::optional<std::string> message;
    kept_t kept;
    if (database) {
        const auto db = morvek::core::read_patchdb_text(text);
        if (!db) message = db.error().message;
    } else {
        // As the client reads a reply: parsed within its depth, then its member's reader.
        const auto reply = morvek::core::parse_json_within_depth(text, api::max_reply_depth);
        ASSERT_FALSE(reply.is_discarded());
        kept = row.read(*client, reply);
    }
    const auto peak = memory.peak_growth();
    std::printf("[ ceiling ] %s: %zu bytes, peak growth %lld KiB\n", row.name.c_str(), long_text.size(),
                static_cast<long long>(peak / 1024));

    if (database) {
        EXPECT_EQ(message, row.names_the_field);
    } else {
        // Sizes first: a text of megabytes is no message to print.
        const auto shown = [](const std::string& value) { return morvek::utils::shortened(value); };
        ASSERT_EQ(kept.has_value(), row.kept_bytes.has_value()) << (kept ? "kept: " + shown(*kept) : "refused");
        if (kept) {
            EXPECT_EQ(kept->size(), *row.kept_bytes);
            EXPECT_TRUE(*kept == long_text.substr(0, *row.kept_bytes)) << "kept: " << shown(*kept);
        }
        if (row.names_the_field.empty()) {
            EXPECT_FALSE(log.contains("The web API sent a ")) << "nothing was cut or refused";
        } else {
            EXPECT_TRUE(log.contains(row.names_the_field)) << "the log does not say: " << row.names_the_field;
        }
    }
    // The parser's own look at the text, which holds a token twice as it grows, is all it costs:
    // a reader that kept or copied the text on top held 5.6 bytes per byte of it.
    if (text.size() >= mib) {
        std::printf("[ ceiling ] %.2f bytes per byte\n", static_cast<double>(peak) / static_cast<double>(text.size()));
        EXPECT_LT(peak, 4 * static_cast<std::int64_t>(text.size())) << "peak growth " << peak / 1024 << " KiB";
    }
}

// ---- the database ----

std::string database_with(const std::string& patchdb_members, const std::string& entry_members)
{
    return R"({"version": 1, "patchdb": {)" + patchdb_members + R"("block_size": 4096, "files": [{)" + entry_members
           + "}]}}";
}

std::string entry_with(const std::string& checksum, const std::string& path, const std::string& block)
{
    return R"("checksum": ")" + checksum + R"(", "path": ")" + path + R"(", "size": 5, "blocks": [")" + block
           + R"("])";
}

ceiling_row database_row(std::string name, std::size_t length, std::function<std::string(const std::string&)> make,
                         std::function<std::string(const std::string&)> message)
{
    return {std::move(name), repeated("a", length),
            [make](text_field_ceilings&, const std::string& long_text) { return make(long_text); },
            message(std::string(length, 'a')), nullptr, std::nullopt};
}

std::vector<ceiling_row> database_rows()
{
    const auto shown = [](const std::string& text) { return morvek::utils::shortened(text); };
    const auto version = [](const std::string& text) {
        return database_with(R"("version": ")" + text + R"(", )", entry_with(digest_a, "data/a.bin", digest_a));
    };
    const auto path = [](const std::string& text) {
        return database_with(R"("version": "r1", )", entry_with(digest_a, "data/" + text, digest_a));
    };
    const auto checksum = [](const std::string& text) {
        return database_with(R"("version": "r1", )", entry_with(text, "data/a.bin", digest_a));
    };
    const auto block = [](const std::string& text) {
        return database_with(R"("version": "r1", )", entry_with(digest_a, "data/a.bin", text));
    };
    const auto filters_hash = [](const std::string& text) {
        return database_with(R"("version": "r1", "filters_hash": ")" + text + R"(", )",
                             entry_with(digest_a, "data/a.bin", digest_a));
    };
    return {
        database_row("database_version", database_text_bytes, version,
                     [](const std::string&) { return std::string("Invalid patch database version: longer than 128 bytes"); }),
        database_row("database_path", database_text_bytes, path,
                     [&](const std::string& text) { return "Invalid file path: " + shown("data/" + text); }),
        database_row("database_checksum_of_42_digits", digest_plus_one_byte, checksum,
                     [&](const std::string& text) { return "Invalid file checksum: data/a.bin: " + shown(text); }),
        database_row("database_checksum_of_megabytes", database_text_bytes, checksum,
                     [&](const std::string& text) { return "Invalid file checksum: data/a.bin: " + shown(text); }),
        database_row("database_block_id_of_42_digits", digest_plus_one_byte, block,
                     [&](const std::string& text) { return "Invalid block checksum: data/a.bin[0]: " + shown(text); }),
        database_row("database_block_id_of_megabytes", database_text_bytes, block,
                     [&](const std::string& text) { return "Invalid block checksum: data/a.bin[0]: " + shown(text); }),
        database_row("database_filters_hash_of_42_digits", digest_plus_one_byte, filters_hash,
                     [&](const std::string& text) { return "Invalid filters hash: " + shown(text); }),
        database_row("database_filters_hash_of_megabytes", database_text_bytes, filters_hash,
                     [&](const std::string& text) { return "Invalid filters hash: " + shown(text); }),
    };
}

// ---- the replies ----

using body_t = std::function<std::string(text_field_ceilings&, const std::string& long_text)>;
using read_t = std::function<kept_t(const api&, const json& reply)>;
namespace field = morvek::app::reply_text;

// A name of three-byte characters whose Base64, in lines of 72 characters, fills nearly all a
// reply may hold.
constexpr std::size_t name_characters_in_a_reply = reply_text_bytes / 73 * 72 / 4;

// The most bytes of three-byte characters that a ceiling holds whole.
constexpr std::size_t whole_cjk_bytes(std::size_t ceiling)
{
    return ceiling / 3 * 3;
}

// A text that is compared or sent back: a longer one refuses the value that holds it.
ceiling_row refused_row(std::string name, const morvek::app::reply_text_field& field,
                        std::function<std::string()> long_text, body_t body, read_t read)
{
    const auto length = long_text().size();
    return {std::move(name), std::move(long_text), std::move(body),
            "The web API sent a " + std::string(field.meaning) + " of " + std::to_string(length) + " bytes",
            std::move(read), std::nullopt};
}

// A text that is only shown: a longer one is cut at the last whole character within the ceiling.
ceiling_row cut_row(std::string name, const morvek::app::reply_text_field& field, std::function<std::string()> long_text,
                    body_t body, read_t read, std::size_t kept_bytes)
{
    return {std::move(name), std::move(long_text), std::move(body),
            "The web API sent a " + std::string(field.meaning) + " longer than the "
                + std::to_string(field.max_length) + " bytes it may be",
            std::move(read), kept_bytes};
}

// A text of which the reader takes no more than a part of known size, whatever its length.
ceiling_row taken_row(std::string name, std::function<std::string()> long_text, body_t body, read_t read,
                      std::size_t kept_bytes)
{
    return {std::move(name), std::move(long_text), std::move(body), {}, std::move(read), kept_bytes};
}

std::string account_list_reply(json members)
{
    json info = {{"mid", 1}, {"email", "a@example.test"}, {"displayname", "A"}, {"gameaccounts", json::array()},
                 {"characters", json::array()}};
    info.update(members);
    return json{{"version", 5}, {"status", 0}, {"accountinfo", std::move(info)}}.dump();
}

std::string base64(const std::string& text)
{
    return morvek::core::base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

const std::string account_list_refused = "(the whole account list was refused)";
const std::string patch_info_refused = "(the whole patch information was refused)";

template <typename pick_t>
kept_t account_list_member(const api& client, const json& reply, pick_t pick)
{
    const auto info = client.read_accountlist_info(reply["accountinfo"]);
    if (!info) return std::nullopt;
    return pick(*info);
}

// The first element of one of the account list's lists: 3, the game accounts, or 4, the
// characters. An element that breaks its rule is left out, as any such element is.
template <std::size_t list, typename pick_t>
kept_t first_listed(const api& client, const json& reply, pick_t pick)
{
    const auto info = client.read_accountlist_info(reply["accountinfo"]);
    if (!info) return account_list_refused;
    const auto& elements = std::get<list>(*info);
    if (elements.empty()) return std::nullopt;
    return pick(elements.front());
}

template <typename pick_t>
kept_t patch_info_part(const api& client, const json& reply, pick_t pick)
{
    const auto info = client.read_patch_info(reply["patchinfo"]);
    if (!info) return std::nullopt;
    return pick(*info);
}

std::vector<ceiling_row> reply_rows()
{
    const auto email = [](const api& client, const json& reply) {
        return account_list_member(client, reply, [](const auto& info) { return std::get<1>(info); });
    };
    const auto display_name = [](const api& client, const json& reply) {
        return account_list_member(client, reply, [](const auto& info) { return std::get<2>(info); });
    };
    const auto display_name_reply = [](text_field_ceilings&, const std::string& text) {
        return account_list_reply({{"displayname", text}});
    };
    const auto account_uid = [](const api& client, const json& reply) {
        return first_listed<3>(client, reply, [](const auto& account) { return std::get<1>(account); });
    };
    const auto account_sex = [](const api& client, const json& reply) {
        return first_listed<3>(client, reply, [](const auto& account) { return std::string(1, std::get<5>(account)); });
    };
    const auto account_sex_reply = [](text_field_ceilings& test, const std::string& text) {
        return account_list_reply(
            {{"gameaccounts",
              json::array({{{"aid", 1}, {"uid", test.crypto().encrypt_session("alpha01")}, {"sex", text}}})}});
    };
    const auto character_name = [](const api& client, const json& reply) {
        return first_listed<4>(client, reply, [](const auto& character) { return std::get<2>(character); });
    };
    // The reply carries a character's name in Base64.
    const auto character_name_reply = [](text_field_ceilings&, const std::string& text) {
        return account_list_reply({{"characters", json::array({{{"aid", 1}, {"cid", 1}, {"name", base64(text)}}})}});
    };
    const auto character_sex = [](const api& client, const json& reply) {
        return first_listed<4>(client, reply,
                               [](const auto& character) { return std::string(1, std::get<5>(character)); });
    };
    const auto character_sex_reply = [](text_field_ceilings&, const std::string& text) {
        return account_list_reply({{"characters", json::array({{{"aid", 1}, {"cid", 1}, {"sex", text}}})}});
    };
    const auto token_data = [](const api& client, const json& reply) -> kept_t {
        const auto token = client.read_token_data(reply["tokeninfo"]);
        if (!token) return std::nullopt;
        return token->second;
    };
    const auto token_reply = [](const std::string& key) -> body_t {
        return [key](text_field_ceilings& test, const std::string& text) {
            json info = {{"uid", test.crypto().encrypt_session("alpha01")},
                         {"token", test.crypto().encrypt_session(std::string(40, 't'))}};
            info[key] = text;
            return json{{"version", 5}, {"status", 0}, {"tokeninfo", std::move(info)}}.dump();
        };
    };
    const auto session = [](const api& client, const json& reply) {
        return patch_info_part(client, reply, [](const auto&) { return std::string("(a session)"); });
    };
    const auto session_reply = [](const std::string& key) -> body_t {
        return [key](text_field_ceilings& test, const std::string& text) {
            auto body = json::parse(test.patch_info_reply(json::object()));
            body["patchinfo"]["session"][key] = text;
            return body.dump();
        };
    };
    // The server's name is checked, not kept: the entry is what stays.
    const auto server_entry = [](const api& client, const json& reply) -> kept_t {
        const auto info = client.read_patch_info(reply["patchinfo"]);
        if (!info) return patch_info_refused;
        if (std::get<0>(*info).empty()) return std::nullopt;
        return std::string{};
    };
    const auto server_name_reply = [](text_field_ceilings& test, const std::string& text) {
        return test.patch_info_reply({{"servers", {{"1", {{"status", 1}, {"name", text}}}}}});
    };
    const auto notice = [](const api& client, const json& reply) -> kept_t {
        const auto info = client.read_patch_info(reply["patchinfo"]);
        if (!info) return patch_info_refused;
        return std::get<1>(*info).second;
    };
    const auto notice_reply = [](text_field_ceilings& test, const std::string& text) {
        return test.patch_info_reply({{"notice", {{"status", 1}, {"message", json::array({text})}}}});
    };
    // What the update is checked against: a version no server could mean refuses the whole patch
    // information, not only its update summary.
    const auto client_version = [](const api& client, const json& reply) {
        return patch_info_part(client, reply, [](const auto& info) {
            const auto& summary = std::get<2>(info);
            return summary.gamedata_rev + "/" + summary.launcherdata_rev;
        });
    };
    const auto client_version_reply = [](const std::string& key) -> body_t {
        return [key](text_field_ceilings& test, const std::string& text) {
            return test.patch_info_reply({{"clientversion", test.client_version(key, text)}});
        };
    };
    const auto megabytes = repeated("a", reply_text_bytes);
    const auto cjk_megabytes = repeated(cjk_character, reply_text_bytes / cjk_character.size());
    const auto one_beyond = [](const morvek::app::reply_text_field& field) {
        return repeated("a", field.max_length + 1);
    };
    const auto cjk_name = repeated(cjk_character, 86);
    const std::size_t name_bytes = field::max_name_length;
    return {
        // Only shown: cut.
        cut_row("reply_display_name", field::display_name, megabytes, display_name_reply, display_name, name_bytes),
        cut_row("reply_display_name_of_257_bytes", field::display_name, one_beyond(field::display_name),
                display_name_reply, display_name, name_bytes),
        cut_row("reply_display_name_of_86_cjk_characters", field::display_name, cjk_name, display_name_reply,
                display_name, whole_cjk_bytes(name_bytes)),
        cut_row("reply_character_name", field::character_name,
                repeated(cjk_character, name_characters_in_a_reply), character_name_reply, character_name,
                whole_cjk_bytes(name_bytes)),
        cut_row("reply_character_name_of_257_bytes", field::character_name, repeated("a", name_bytes + 1),
                character_name_reply, character_name, name_bytes),
        cut_row("reply_character_name_of_86_cjk_characters", field::character_name, cjk_name, character_name_reply,
                character_name, whole_cjk_bytes(name_bytes)),
        cut_row("reply_notice", field::notice, megabytes, notice_reply, notice, field::notice.max_length),
        cut_row("reply_notice_cut_inside_a_character", field::notice,
                repeated(cjk_character, field::notice.max_length / 3 + 1), notice_reply, notice,
                whole_cjk_bytes(field::notice.max_length)),
        taken_row("reply_server_name", megabytes, server_name_reply, server_entry, 0),
        // Only its first character counts.
        taken_row("reply_game_account_sex", repeated("F", reply_text_bytes), account_sex_reply, account_sex, 1),
        taken_row("reply_game_account_sex_of_17_bytes", repeated("F", 17), account_sex_reply, account_sex, 1),
        taken_row("reply_character_sex", repeated("F", reply_text_bytes), character_sex_reply, character_sex, 1),
        taken_row("reply_character_sex_of_17_bytes", repeated("F", 17), character_sex_reply, character_sex, 1),
        // Compared or sent back: refused.
        refused_row("reply_email", field::email, megabytes,
                    [](text_field_ceilings&, const std::string& text) { return account_list_reply({{"email", text}}); },
                    email),
        refused_row("reply_email_of_255_bytes", field::email, one_beyond(field::email),
                    [](text_field_ceilings&, const std::string& text) { return account_list_reply({{"email", text}}); },
                    email),
        refused_row("reply_game_account_uid", field::account_uid, megabytes,
                    [](text_field_ceilings&, const std::string& text) {
                        return account_list_reply({{"gameaccounts", json::array({{{"aid", 1}, {"uid", text}}})}});
                    },
                    account_uid),
        refused_row("reply_token_uid", field::token_uid, megabytes, token_reply("uid"), token_data),
        refused_row("reply_token", field::token, megabytes, token_reply("token"), token_data),
        refused_row("reply_session_id", field::session_id, megabytes, session_reply("sessionid"), session),
        refused_row("reply_session_key", field::session_key, megabytes, session_reply("sessionkey"), session),
        refused_row("reply_game_data_revision", field::gamedata_rev, megabytes, client_version_reply("gamedata_rev"),
                    client_version),
        refused_row("reply_game_data_revision_of_129_bytes", field::gamedata_rev, one_beyond(field::gamedata_rev),
                    client_version_reply("gamedata_rev"), client_version),
        refused_row("reply_launcher_data_revision", field::launcherdata_rev, megabytes,
                    client_version_reply("launcherdata_rev"), client_version),
        refused_row("reply_launcher_data_revision_of_129_bytes", field::launcherdata_rev,
                    one_beyond(field::launcherdata_rev), client_version_reply("launcherdata_rev"), client_version),
        refused_row("reply_launcher_version", field::launcher_version, megabytes, client_version_reply("launcher_ver"),
                    client_version),
        refused_row("reply_launcher_version_of_65_bytes", field::launcher_version,
                    [] { return std::string(field::launcher_version.max_length - 5, '0') + "5.0.10"; },
                    client_version_reply("launcher_ver"), client_version),
    };
}

// The ceilings leave every value its meaning allows: a text at its ceiling is taken.
TEST_F(text_field_ceilings_at_the_ceiling, a_text_of_exactly_the_ceiling_is_taken)
{
    const std::string version(morvek::core::max_data_version_length, 'v');
    const auto db = morvek::core::read_patchdb_text(
        database_with(R"("version": ")" + version + R"(", )", entry_with(digest_a, "data/a.bin", digest_a)));
    ASSERT_TRUE(db) << db.error().message;
    EXPECT_EQ((*db)->version, version);

    namespace field = morvek::app::reply_text;
    const std::string email = std::string(field::email.max_length - 13, 'e') + "@example.test";
    const auto accounts = client->read_accountlist_info(json::parse(account_list_reply({{"email", email}}))["accountinfo"]);
    ASSERT_TRUE(accounts);
    EXPECT_EQ(std::get<1>(*accounts), email);

    const std::string notice(field::notice.max_length, 'n');
    const auto info = client->read_patch_info(
        json::parse(patch_info_reply({{"notice", {{"status", 1}, {"message", json::array({notice})}}}}))["patchinfo"]);
    ASSERT_TRUE(info);
    EXPECT_EQ(std::get<1>(*info).second, notice);

    const std::string launcher_version = std::string(field::launcher_version.max_length - 6, '0') + "5.0.10";
    const auto version_info = client->read_client_version(client_version("launcher_ver", launcher_version));
    ASSERT_TRUE(version_info);
    EXPECT_EQ(version_info->launcher_ver, std::make_tuple(5u, 0u, 10u));

    // The longest values the service encrypts, as it encrypts them.
    const auto token = client->read_token_data({{"uid", crypto().encrypt_session(std::string(24, 'u'))},
                                                {"token", crypto().encrypt_session(std::string(40, 't'))}});
    ASSERT_TRUE(token);
    EXPECT_EQ(token->second, std::string(40, 't'));
    const auto account = client->read_game_account(
        {{"aid", 1}, {"uid", crypto().encrypt_session(std::string(field::max_user_id_length, 'u'))}});
    ASSERT_TRUE(account);
    EXPECT_EQ(std::get<1>(*account), std::string(field::max_user_id_length, 'u'));
}

INSTANTIATE_TEST_SUITE_P(database, text_field_ceilings, ::testing::ValuesIn(database_rows()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(replies, text_field_ceilings, ::testing::ValuesIn(reply_rows()),
                         [](const auto& info) { return info.param.name; });

} // namespace
