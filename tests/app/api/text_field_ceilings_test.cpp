// What a server can make the launcher hold through one text: every text field of a patch database
// and of the web API's replies has a ceiling, and a digest is exactly 40 hex digits. A longer text
// refuses what holds it, says which field it was, and costs while it is refused little more than
// the parser's own look at it. One table for both, since both read the same server's text.

#include "app/src/api/api.h"
#include "app/src/api/reply_text_limits.h"
#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/crypto/session_crypto.h"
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
#include <string>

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

class text_field_ceilings;

struct ceiling_row {
    std::string name;
    std::size_t length; // of the row's long text
    // The database's text or the reply's body around the long text.
    std::function<std::string(text_field_ceilings&, const std::string& long_text)> text;
    // A database row: the reader's message. A reply row: what the log calls the field.
    std::string names_the_field;
    // A reply row: whether the reader refused the value that holds the text.
    std::function<bool(const api&, const json& reply)> refused;
};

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

TEST_P(text_field_ceilings, refuse_a_longer_text_naming_the_field)
{
    const auto& row = GetParam();
    const std::string long_text(row.length, 'a');
    const auto text = row.text(*this, long_text);
    const bool database = !row.refused;

    morvek::test::log_capture log;
    const morvek::test::memory_watch memory;
    bool refused = false;
    std::string message;
    if (database) {
        const auto db = morvek::core::read_patchdb_text(text);
        refused = !db;
        if (!db) message = db.error().message;
    } else {
        // As the client reads a reply: parsed within its depth, then its member's reader.
        const auto reply = morvek::core::parse_json_within_depth(text, api::max_reply_depth);
        ASSERT_FALSE(reply.is_discarded());
        refused = row.refused(*client, reply);
    }
    const auto peak = memory.peak_growth();
    std::printf("[ ceiling ] %s: %zu bytes, peak growth %lld KiB\n", row.name.c_str(), row.length,
                static_cast<long long>(peak / 1024));

    EXPECT_TRUE(refused);
    if (database) {
        EXPECT_EQ(message, row.names_the_field);
    } else {
        EXPECT_TRUE(log.contains("The web API sent a " + row.names_the_field + " of " + std::to_string(row.length)
                                 + " bytes"))
            << "the log does not name the " << row.names_the_field;
    }
    // The parser's own look at the text, which holds a token twice as it grows, is all it costs:
    // a reader that kept or copied the text on top held 5.6 bytes per byte of it.
    if (row.length >= mib) {
        std::printf("[ ceiling ] %.2f bytes per byte\n", static_cast<double>(peak) / static_cast<double>(row.length));
        EXPECT_LT(peak, 4 * static_cast<std::int64_t>(row.length)) << "peak growth " << peak / 1024 << " KiB";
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
    return {std::move(name), length,
            [make](text_field_ceilings&, const std::string& long_text) { return make(long_text); },
            message(std::string(length, 'a')), nullptr};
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
using refused_t = std::function<bool(const api&, const json& reply)>;

ceiling_row reply_row(std::string name, const morvek::app::reply_text_field& field, body_t body, refused_t refused)
{
    return {std::move(name), reply_text_bytes, std::move(body), field.meaning, std::move(refused)};
}

std::string account_list_reply(json members)
{
    json info = {{"mid", 1}, {"email", "a@example.test"}, {"displayname", "A"}, {"gameaccounts", json::array()},
                 {"characters", json::array()}};
    info.update(members);
    return json{{"version", 5}, {"status", 0}, {"accountinfo", std::move(info)}}.dump();
}

std::vector<ceiling_row> reply_rows()
{
    namespace field = morvek::app::reply_text;
    const auto account_list_refused = [](const api& client, const json& reply) {
        return !client.read_accountlist_info(reply["accountinfo"]);
    };
    // An element of a list breaks its rule: it is left out, as any such element is.
    const auto no_account = [](const api& client, const json& reply) {
        const auto info = client.read_accountlist_info(reply["accountinfo"]);
        return info && std::get<3>(*info).empty();
    };
    const auto no_character = [](const api& client, const json& reply) {
        const auto info = client.read_accountlist_info(reply["accountinfo"]);
        return info && std::get<4>(*info).empty();
    };
    const auto token_refused = [](const api& client, const json& reply) {
        return !client.read_token_data(reply["tokeninfo"]);
    };
    const auto token_reply = [](const std::string& key) -> body_t {
        return [key](text_field_ceilings& test, const std::string& text) {
            json info = {{"uid", test.crypto().encrypt_session("alpha01")},
                         {"token", test.crypto().encrypt_session(std::string(40, 't'))}};
            info[key] = text;
            return json{{"version", 5}, {"status", 0}, {"tokeninfo", std::move(info)}}.dump();
        };
    };
    const auto patch_info_refused = [](const api& client, const json& reply) {
        return !client.read_patch_info(reply["patchinfo"]);
    };
    const auto session_reply = [](const std::string& key) -> body_t {
        return [key](text_field_ceilings& test, const std::string& text) {
            auto body = json::parse(test.patch_info_reply(json::object()));
            body["patchinfo"]["session"][key] = text;
            return body.dump();
        };
    };
    // A malformed client version leaves the update summary at its default.
    const auto client_version_refused = [](const api& client, const json& reply) {
        return !client.read_client_version(reply["patchinfo"]["clientversion"]);
    };
    const auto client_version_reply = [](const std::string& key) -> body_t {
        return [key](text_field_ceilings& test, const std::string& text) {
            return test.patch_info_reply({{"clientversion", test.client_version(key, text)}});
        };
    };
    return {
        reply_row("reply_email", field::email,
                  [](text_field_ceilings&, const std::string& text) { return account_list_reply({{"email", text}}); },
                  account_list_refused),
        reply_row("reply_display_name", field::display_name,
                  [](text_field_ceilings&, const std::string& text) {
                      return account_list_reply({{"displayname", text}});
                  },
                  account_list_refused),
        reply_row("reply_game_account_uid", field::account_uid,
                  [](text_field_ceilings&, const std::string& text) {
                      return account_list_reply({{"gameaccounts", json::array({{{"aid", 1}, {"uid", text}}})}});
                  },
                  no_account),
        reply_row("reply_game_account_sex", field::sex,
                  [](text_field_ceilings& test, const std::string& text) {
                      return account_list_reply({{"gameaccounts", json::array({{{"aid", 1},
                                                                                {"uid", test.crypto().encrypt_session("alpha01")},
                                                                                {"sex", text}}})}});
                  },
                  no_account),
        reply_row("reply_character_name", field::character_name,
                  [](text_field_ceilings&, const std::string& text) {
                      return account_list_reply({{"characters", json::array({{{"aid", 1}, {"cid", 1}, {"name", text}}})}});
                  },
                  no_character),
        reply_row("reply_character_sex", field::sex,
                  [](text_field_ceilings&, const std::string& text) {
                      return account_list_reply({{"characters", json::array({{{"aid", 1}, {"cid", 1}, {"sex", text}}})}});
                  },
                  no_character),
        reply_row("reply_token_uid", field::token_uid, token_reply("uid"), token_refused),
        reply_row("reply_token", field::token, token_reply("token"), token_refused),
        reply_row("reply_session_id", field::session_id, session_reply("sessionid"), patch_info_refused),
        reply_row("reply_session_key", field::session_key, session_reply("sessionkey"), patch_info_refused),
        reply_row("reply_server_name", field::server_name,
                  [](text_field_ceilings& test, const std::string& text) {
                      return test.patch_info_reply({{"servers", {{"1", {{"status", 1}, {"name", text}}}}}});
                  },
                  [](const api& client, const json& reply) {
                      const auto info = client.read_patch_info(reply["patchinfo"]);
                      return info && std::get<0>(*info).empty();
                  }),
        reply_row("reply_notice", field::notice,
                  [](text_field_ceilings& test, const std::string& text) {
                      return test.patch_info_reply({{"notice", {{"status", 1}, {"message", json::array({text})}}}});
                  },
                  [](const api& client, const json& reply) {
                      const auto info = client.read_patch_info(reply["patchinfo"]);
                      return info && std::get<1>(*info).second.empty();
                  }),
        reply_row("reply_game_data_revision", field::gamedata_rev, client_version_reply("gamedata_rev"),
                  client_version_refused),
        reply_row("reply_launcher_data_revision", field::launcherdata_rev, client_version_reply("launcherdata_rev"),
                  client_version_refused),
        reply_row("reply_launcher_version", field::launcher_version, client_version_reply("launcher_ver"),
                  client_version_refused),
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
