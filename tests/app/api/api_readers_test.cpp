// The readers of the web API's reply members, fed with JSON values. Values written "enc:<text>"
// in the tables are replaced by <text> encrypted under the test's session key before reading,
// as the server would send them.

#include "app/src/api/api.h"
#include "support/api_test_support.h"
#include "support/log_capture.h"
#include "support/temp_context.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/crypto/session_crypto.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using morvek::app::api;
using morvek::app::r_character_info;
using morvek::app::r_gameaccount_info;
using nlohmann::json;
namespace patch_info = morvek::core::patch_info;

// Fixture for the readers: its helpers shape input as the server sends it, with values encrypted
// under the suite's session, and compare a reader's result with a table row.
class api_readers : public morvek::test::api_session_suite<> {
protected:
    // Replaces every "enc:" text by its session encryption.
    json encrypted(json value)
    {
        if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            // substr(4) drops the prefix, so "enc:" alone encrypts an empty text, as the empty-uid
            // row needs.
            if (text.starts_with("enc:")) return crypto().encrypt_session(text.substr(4));
            return value;
        }
        if (value.is_structured()) {
            // Objects and arrays are walked element by element. For an object only the values are
            // rewritten and the keys stay plain, so {"uid": "enc:alpha01"} keeps its key and gets
            // a cipher text.
            for (auto& element : value) element = encrypted(element);
        }
        // Numbers, booleans and null pass through unchanged.
        return value;
    }

    json session_member(const std::string& session_id)
    {
        // The suite's server key and the session id encrypted with the current session key, the
        // shape that read_session_info takes.
        return {{"sessionkey", server_key}, {"sessionid", crypto().encrypt_session(session_id)}};
    }

    // Reads the row's input, its "enc:" texts encrypted first: the row's record, or, for a row
    // without one, a refusal as an invalid argument.
    template <typename Row, typename Read>
    void expect_read_or_refused(const Row& row, Read read)
    {
        // Encryption happens here, inside the test, because crypto() belongs to the fixture; the
        // static tables can only hold the markers.
        const auto result = read(encrypted(row.input));
        // Presence must agree first: the assert stops the test before *row.expected is read on a
        // row that has none.
        ASSERT_EQ(result.has_value(), row.expected.has_value());
        if (result) {
            EXPECT_EQ(*result, *row.expected);
        } else {
            // Every refusal in these tables must be invalid_argument, so a reader that fails with
            // another error, such as a parse error, fails the row.
            EXPECT_EQ(result.error(), morvek::utils::make_error_code(morvek::utils::error::invalid_argument));
        }
    }
};

// Failures name the table's row instead of dumping its bytes.
template <typename Row>
    requires requires(const Row& row) { std::string_view(row.name); }
// The requires clause limits this overload to row types whose name converts to a string_view, so
// any table struct with a name field gets it.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// A row of a reader's table: what the server sends, and the record read from it (none: refused).
template <typename Record>
struct reader_case {
    const char* name;
    json input;
    // nullopt means the reader must refuse the input with invalid_argument.
    std::optional<Record> expected;
};

// --- game accounts -----------------------------------------------------------------------

using account_case = reader_case<r_gameaccount_info>;

class game_account_reader : public api_readers, public ::testing::WithParamInterface<account_case> {};

TEST_P(game_account_reader, reads_or_refuses)
{
    // The reader gets the same kind of object that the account list's gameaccounts array holds.
    expect_read_or_refused(GetParam(), [this](const json& value) { return client->read_game_account(value); });
}

// Only aid and uid are required. aid must be a positive integer, never a float or a text, and uid
// must be a cipher text that decrypts to a non-empty text. Missing or mistyped optional members
// fall back to level 0, state 5, count 0, sex 'M' and online false. Integers keep their low 32
// bits: 4294967303 is 2^32 + 7, so aid becomes 7, and a level of -1 stays -1.
INSTANTIATE_TEST_SUITE_P(
    table, game_account_reader,
    ::testing::Values(
        account_case{"complete",
                     {{"aid", 7}, {"uid", "enc:alpha01"}, {"level", 2}, {"state", 0}, {"count", 3},
                      {"sex", "F"}, {"online", true}},
                     r_gameaccount_info{7, "alpha01", 2, 0, 3, 'F', true}},
        account_case{"only required members take the defaults, state 5",
                     {{"aid", 7}, {"uid", "enc:alpha01"}},
                     r_gameaccount_info{7, "alpha01", 0, 5, 0, 'M', false}},
        account_case{"optional members of the wrong kind take the defaults",
                     {{"aid", 7}, {"uid", "enc:alpha01"}, {"level", "2"}, {"state", 1.0},
                      {"count", nullptr}, {"sex", 70}, {"online", 1}},
                     r_gameaccount_info{7, "alpha01", 0, 5, 0, 'M', false}},
        account_case{"empty sex keeps M, a longer one gives its first character",
                     {{"aid", 7}, {"uid", "enc:alpha01"}, {"sex", ""}},
                     r_gameaccount_info{7, "alpha01", 0, 5, 0, 'M', false}},
        account_case{"sex text gives its first character",
                     {{"aid", 7}, {"uid", "enc:alpha01"}, {"sex", "Female"}},
                     r_gameaccount_info{7, "alpha01", 0, 5, 0, 'F', false}},
        account_case{"integers keep their low 32 bits",
                     {{"aid", 4294967303ULL}, {"uid", "enc:alpha01"}, {"level", -1}},
                     r_gameaccount_info{7, "alpha01", -1, 5, 0, 'M', false}},
        account_case{"uid decrypting to an empty text", {{"aid", 7}, {"uid", "enc:"}}, std::nullopt},
        account_case{"uid that is not a cipher text", {{"aid", 7}, {"uid", "YWJj\n"}}, std::nullopt},
        account_case{"uid not a text", {{"aid", 7}, {"uid", 5}}, std::nullopt},
        account_case{"uid missing", {{"aid", 7}}, std::nullopt},
        account_case{"aid zero", {{"aid", 0}, {"uid", "enc:alpha01"}}, std::nullopt},
        account_case{"aid negative", {{"aid", -3}, {"uid", "enc:alpha01"}}, std::nullopt},
        account_case{"aid a float", {{"aid", 7.0}, {"uid", "enc:alpha01"}}, std::nullopt},
        account_case{"aid a text", {{"aid", "7"}, {"uid", "enc:alpha01"}}, std::nullopt},
        account_case{"not an object", json::array({7, "alpha01"}), std::nullopt}),
    [](const auto& info) { return morvek::test::test_name(info.param.name); });

// --- characters --------------------------------------------------------------------------

using character_case = reader_case<r_character_info>;

class character_reader : public api_readers, public ::testing::WithParamInterface<character_case> {};

TEST_P(character_reader, reads_or_refuses)
{
    expect_read_or_refused(GetParam(), [this](const json& value) { return client->read_character(value); });
}

using morvek::core::game::job_id;

// Here aid and cid are the required positive integers, and the name arrives in Base64 and is read
// back as the UTF-8 text of the expected record. Each other member falls back on its own default
// when missing or of the wrong kind: slot 0, blevel and jlevel 1, job 0, hstyle and hcolor 1,
// ccolor and skin 0, sex 'M', offline, gmlevel 0 and state 0. The state default differs from the
// game account's 5.
INSTANTIATE_TEST_SUITE_P(
    table, character_reader,
    ::testing::Values(
        character_case{"complete, name from Base64",
                       {{"aid", 7}, {"cid", 150002}, {"slot", 1}, {"name", "w4lsb2RpZQ=="},
                        {"blevel", 45}, {"jlevel", 30}, {"job", 4008}, {"hstyle", 12}, {"hcolor", 4},
                        {"ccolor", 1}, {"skin", 2}, {"sex", "F"}, {"online", true}, {"gmlevel", 99},
                        {"state", 3}},
                       r_character_info{150002, {7, 1}, "\xc3\x89lodie", {45, 30, job_id{4008}},
                                        {12, 4, 1, 2}, 'F', true, 99, 3}},
        character_case{"only ids: every default",
                       {{"aid", 7}, {"cid", 9}},
                       r_character_info{9, {7, 0}, "", {1, 1, job_id{0}}, {1, 1, 0, 0}, 'M', false, 0, 0}},
        character_case{"a float base level keeps the default 1",
                       {{"aid", 7}, {"cid", 9}, {"blevel", 10.0}, {"jlevel", 10}},
                       r_character_info{9, {7, 0}, "", {1, 10, job_id{0}}, {1, 1, 0, 0}, 'M', false, 0, 0}},
        character_case{"members of the wrong kind take the defaults",
                       {{"aid", 7}, {"cid", 9}, {"name", 5}, {"job", "4"}, {"hstyle", true},
                        {"sex", json::array()}, {"online", "yes"}, {"gmlevel", 1.5}},
                       r_character_info{9, {7, 0}, "", {1, 1, job_id{0}}, {1, 1, 0, 0}, 'M', false, 0, 0}},
        character_case{"cid missing", {{"aid", 7}}, std::nullopt},
        character_case{"cid zero", {{"aid", 7}, {"cid", 0}}, std::nullopt},
        character_case{"aid missing", {{"cid", 9}}, std::nullopt},
        character_case{"aid a float", {{"aid", 7.5}, {"cid", 9}}, std::nullopt},
        character_case{"not an object", "character", std::nullopt}),
    [](const auto& info) { return morvek::test::test_name(info.param.name); });

// --- the account list --------------------------------------------------------------------

TEST_F(api_readers, account_list_keeps_good_elements_in_order)
{
    // There are four game accounts, of which the second has aid 0 and the third is not an object.
    // There are three characters, of which the second lacks cid.
    const auto input = encrypted({
        {"mid", 1001},
        {"email", "alpha@example.test"},
        {"displayname", "Alpha"},
        {"gameaccounts", json::array({{{"aid", 1}, {"uid", "enc:first"}},
                                      {{"aid", 0}, {"uid", "enc:refused"}},
                                      "not an account",
                                      {{"aid", 3}, {"uid", "enc:third"}}})},
        {"characters", json::array({{{"aid", 1}, {"cid", 11}}, {{"aid", 1}}, {{"aid", 3}, {"cid", 31}}})},
    });
    // Bad elements of either array are dropped one by one; they do not refuse the whole list.
    const auto result = client->read_accountlist_info(input);
    ASSERT_TRUE(result.has_value());
    const auto& [mid, email, display_name, accounts, characters] = *result;
    EXPECT_EQ(mid, 1001);
    EXPECT_EQ(email, "alpha@example.test");
    EXPECT_EQ(display_name, "Alpha");
    // Two of the four accounts survive, in their original order: first, then third.
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(std::get<1>(accounts[0]), "first");
    EXPECT_EQ(std::get<1>(accounts[1]), "third");
    ASSERT_EQ(characters.size(), 2u);
    // The character without cid is gone; those with cids 11 and 31 stay in order.
    EXPECT_EQ(std::get<0>(characters[0]), 11);
    EXPECT_EQ(std::get<0>(characters[1]), 31);
}

struct account_list_case {
    const char* name;
    json changes; // members replaced in a valid account list; null removes one
    bool valid;
    // Only checked for valid rows: the size of the game account list that is read.
    std::size_t accounts = 0;
};

class account_list_reader : public api_readers, public ::testing::WithParamInterface<account_list_case> {};

TEST_P(account_list_reader, whole_reply)
{
    const auto& row = GetParam();
    // A valid list with one game account, which each row then changes.
    json input = encrypted({{"mid", 5},
                            {"email", "a@b.test"},
                            {"displayname", "A"},
                            {"gameaccounts", json::array({{{"aid", 1}, {"uid", "enc:one"}}})},
                            {"characters", json::array()}});
    for (const auto& [key, value] : row.changes.items()) {
        // Changed values skip encryption; none of the rows' changes need it.
        if (value.is_null()) input.erase(key);
        else input[key] = value;
    }
    const auto result = client->read_accountlist_info(input);
    ASSERT_EQ(result.has_value(), row.valid);
    if (result) {
        // The fourth member of the record is the game account list.
        EXPECT_EQ(std::get<3>(*result).size(), row.accounts);
    } else {
        EXPECT_EQ(result.error(), morvek::utils::make_error_code(morvek::utils::error::invalid_argument));
    }
}

// mid must be a positive integer, email and displayname must be non-empty texts, and both array
// keys must be present. A present key of the wrong kind is accepted: gameaccounts then gives an
// empty list, and a non-array characters leaves the one account in place.
INSTANTIATE_TEST_SUITE_P(
    table, account_list_reader,
    ::testing::Values(
        account_list_case{"valid", json::object(), true, 1},
        account_list_case{"game accounts not an array give an empty list", {{"gameaccounts", "none"}}, true, 0},
        account_list_case{"characters not an array still valid", {{"characters", 5}}, true, 1},
        account_list_case{"game accounts key missing", {{"gameaccounts", nullptr}}, false},
        account_list_case{"characters key missing", {{"characters", nullptr}}, false},
        account_list_case{"mid zero", {{"mid", 0}}, false},
        account_list_case{"mid a float", {{"mid", 5.0}}, false},
        account_list_case{"email empty", {{"email", ""}}, false},
        account_list_case{"email not a text", {{"email", 5}}, false},
        account_list_case{"display name empty", {{"displayname", ""}}, false},
        account_list_case{"display name missing", {{"displayname", nullptr}}, false}),
    [](const auto& info) { return morvek::test::test_name(info.param.name); });

TEST_F(api_readers, account_list_that_is_not_an_object_fails)
{
    // Only the refusal is checked here, not its error code.
    EXPECT_FALSE(client->read_accountlist_info(json::array()).has_value());
}

// --- the session -------------------------------------------------------------------------

struct session_case {
    const char* name;
    std::size_t id_length;
    // Whether reading the session must report it ready.
    bool ready;
};

class session_reader : public api_readers, public ::testing::WithParamInterface<session_case> {};

TEST_P(session_reader, session_id_length_decides)
{
    const auto& row = GetParam();
    // An id of row.id_length repeated characters; only its length matters to the reader.
    const std::string id(row.id_length, 'k');
    const json patch{{"session", session_member(id)}};
    // Of the lengths tried, only 40 makes the session ready; 39 and 41 both fail.
    EXPECT_EQ(client->read_session_info(patch["session"]), row.ready);
    // The id is stored whatever its length, even when the session is not ready.
    EXPECT_EQ(crypto().session_id(), id);
    // read_patch_info yields a record only when its session member made the session ready.
    EXPECT_EQ(client->read_patch_info(patch).has_value(), row.ready);
}

// Forty exactly, its two neighbours and no characters at all.
INSTANTIATE_TEST_SUITE_P(table, session_reader,
                         ::testing::Values(session_case{"forty", 40, true},
                                           session_case{"thirty nine", 39, false},
                                           session_case{"forty one", 41, false},
                                           session_case{"empty", 0, false}),
                         [](const auto& info) { return morvek::test::test_name(info.param.name); });

TEST_F(api_readers, session_without_key_keeps_the_previous_session_key)
{
    const std::string id(40, 'z');
    // Without sessionkey, the id is decrypted with the key already in place, which is the key it
    // was encrypted with here, so the session is ready.
    EXPECT_TRUE(client->read_session_info({{"sessionid", crypto().encrypt_session(id)}}));
    EXPECT_EQ(crypto().session_id(), id);
}

TEST_F(api_readers, session_with_a_bad_server_key_is_not_ready_and_forgets_the_key)
{
    const std::string id(40, 'z');
    const auto cipher = crypto().encrypt_session(id);
    // The sessionkey value is not a usable server key: the session is not ready, its id is left
    // empty and the key is dropped.
    EXPECT_FALSE(client->read_session_info({{"sessionkey", "bm90IGEga2V5"}, {"sessionid", cipher}}));
    EXPECT_EQ(crypto().session_id(), "");
    // With no key left, encryption yields an empty text.
    EXPECT_EQ(crypto().encrypt_session("x"), "");
}

TEST_F(api_readers, session_that_is_not_an_object_changes_nothing)
{
    crypto().set_session_id("kept");
    // A session member that is not an object is refused before anything is changed.
    EXPECT_FALSE(client->read_session_info("session"));
    EXPECT_EQ(crypto().session_id(), "kept");
}

TEST_F(api_readers, patch_info_without_session_gives_no_record)
{
    // A patch record needs its session member: servers alone give none, and an array is no patch
    // object at all.
    EXPECT_FALSE(client->read_patch_info({{"servers", json::object()}}).has_value());
    EXPECT_FALSE(client->read_patch_info(json::array()).has_value());
}

TEST_F(api_readers, ready_session_stays_installed_when_the_rest_is_malformed)
{
    const std::string id(40, 'q');
    // servers, notice and clientversion are all of the wrong kind here, yet the ready session is
    // enough for a record.
    const auto info = client->read_patch_info(
        {{"session", session_member(id)}, {"servers", 5}, {"notice", "x"}, {"clientversion", "y"}});
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(crypto().is_ready());
    EXPECT_EQ(crypto().session_id(), id);
    const auto& [servers, notice, client_data] = *info;
    EXPECT_TRUE(servers.empty());
    EXPECT_EQ(static_cast<int>(notice.first), 0);
    EXPECT_EQ(notice.second, "");
    // A clientversion that is not an object leaves the default client data: empty revisions,
    // version 0.0.0 and no filter lists at all, not even the launcher's own filter.
    EXPECT_EQ(client_data.gamedata_rev, "");
    EXPECT_EQ(client_data.launcherdata_rev, "");
    EXPECT_EQ(client_data.launcher_ver, (decltype(client_data.launcher_ver){0, 0, 0}));
    EXPECT_EQ(client_data.gamedata_filters, nullptr);
    EXPECT_EQ(client_data.launcherdata_filters, nullptr);
}

// --- servers and notice ------------------------------------------------------------------

TEST_F(api_readers, server_list_in_key_order)
{
    // Keys are visited in nlohmann's sorted order, and a later key of the same type replaces the
    // earlier one. "1" follows "01", so type 1 ends with status 0.
    const json servers{
        {"01", {{"name", "Char"}, {"status", 1}}},   // comes before "1", which then replaces it
        {"1", {{"name", "Char"}, {"status", 0}}},
        {"0", {{"name", "Login"}, {"status", 7}}},
        {"2x", {{"name", "Map"}, {"status", 1}}},    // digits then anything: type 2
        {"3", {{"name", "Other"}, {"status", 0}}},   // not a server type
        {"-1", {{"name", "Minus"}, {"status", 0}}},
        {"x2", {{"name", "Map"}, {"status", 0}}},    // no leading digit
        {"99999999999", {{"name", "Big"}, {"status", 0}}},
        {"+2", {{"name", "Map"}, {"status", 0}}},
    };
    // Status 7 is kept as given; the server entry table shows that an integer status passes
    // through.
    const morvek::app::r_server_status_map expected{
        {patch_info::server_type{0}, patch_info::online_status{7}},
        {patch_info::server_type{1}, patch_info::online_status{0}},
        {patch_info::server_type{2}, patch_info::online_status{1}},
    };
    EXPECT_EQ(client->read_server_list(servers), expected);
}

struct server_entry_case {
    const char* name;
    json value;
    bool valid;
};

class server_entry_reader : public api_readers, public ::testing::WithParamInterface<server_entry_case> {};

TEST_P(server_entry_reader, checks_the_value)
{
    // The key is fixed; only the value's checks vary from row to row.
    const auto result = client->read_server_entry("1", GetParam().value);
    EXPECT_EQ(result.has_value(), GetParam().valid);
    if (result) {
        // The status read must equal the integer sent, so 42 comes back as 42.
        EXPECT_EQ(static_cast<int>(result->second), GetParam().value["status"].get<int>());
    }
}

// An entry needs an object with an integer status, a float being refused, and a text name.
INSTANTIATE_TEST_SUITE_P(
    table, server_entry_reader,
    ::testing::Values(server_entry_case{"status and name", {{"status", 1}, {"name", "Char"}}, true},
                      server_entry_case{"undetermined status kept", {{"status", 42}, {"name", "Char"}}, true},
                      server_entry_case{"status a float", {{"status", 1.0}, {"name", "Char"}}, false},
                      server_entry_case{"status missing", {{"name", "Char"}}, false},
                      server_entry_case{"name missing", {{"status", 1}}, false},
                      server_entry_case{"name not a text", {{"status", 1}, {"name", 1}}, false},
                      server_entry_case{"not an object", json::array({1, "Char"}), false}),
    [](const auto& info) { return morvek::test::test_name(info.param.name); });

TEST_F(api_readers, server_list_that_is_not_an_object_is_empty)
{
    // A list that is not an object yields an empty map, not an error.
    EXPECT_TRUE(client->read_server_list(json::array({{{"status", 0}, {"name", "x"}}})).empty());
}

struct notice_case {
    const char* name;
    json value;
    int mode;
    std::string text;
};

class notice_reader : public api_readers, public ::testing::WithParamInterface<notice_case> {};

TEST_P(notice_reader, mode_and_text)
{
    // The notice reader never refuses: bad input only empties its parts.
    const auto [mode, text] = client->read_server_notice(GetParam().value);
    EXPECT_EQ(static_cast<int>(mode), GetParam().mode);
    EXPECT_EQ(text, GetParam().text);
}

// status becomes the mode as given, or 0 when it is not an integer. message must be an array; its
// text lines are joined by newlines and other elements are skipped. Empty lines before the first
// text vanish but later ones stay: {"", "", "b", "", "c"} gives "b", an empty line, then "c".
INSTANTIATE_TEST_SUITE_P(
    table, notice_reader,
    ::testing::Values(
        notice_case{"two lines", {{"status", 2}, {"message", {"a", "b"}}}, 2, "a\nb"},
        notice_case{"one line", {{"status", 1}, {"message", {"only"}}}, 1, "only"},
        notice_case{"both mode bits", {{"status", 3}, {"message", json::array()}}, 3, ""},
        notice_case{"empty lines at the start add nothing", {{"message", {"", "", "b", "", "c"}}}, 0,
                    "b\n\nc"},
        notice_case{"a line that is not text is skipped", {{"message", {"a", 5, nullptr, "b"}}}, 0, "a\nb"},
        notice_case{"message as a plain text gives no text", {{"status", 1}, {"message", "a"}}, 1, ""},
        notice_case{"status of the wrong kind gives mode 0", {{"status", "2"}, {"message", {"x"}}}, 0, "x"},
        notice_case{"not an object", json::array({"a"}), 0, ""}),
    [](const auto& info) { return morvek::test::test_name(info.param.name); });

// --- client version ----------------------------------------------------------------------

json client_version(json launcher_ver)
{
    // A valid clientversion member with one gamedata filter and an empty launcherdata filter list;
    // only launcher_ver varies.
    return {{"gamedata_rev", "g-1"},
            {"launcherdata_rev", "l-1"},
            {"launcher_ver", std::move(launcher_ver)},
            {"gamedata_filters", json::array({{{"pattern", "^data/"}, {"type", "manage"}}})},
            {"launcherdata_filters", json::array()}};
}

struct version_case {
    const char* name;
    json launcher_ver;
    // The three parts read, or nullopt for a refusal.
    std::optional<std::array<std::uint32_t, 3>> expected;
};

class launcher_version_reader : public api_readers, public ::testing::WithParamInterface<version_case> {};

TEST_P(launcher_version_reader, array_or_text)
{
    const auto& row = GetParam();
    const auto result = client->read_client_version(client_version(row.launcher_ver));
    ASSERT_EQ(result.has_value(), row.expected.has_value());
    if (!result) {
        EXPECT_EQ(result.error(), morvek::utils::make_error_code(morvek::utils::error::invalid_argument));
        return;
    }
    const auto& [major, minor, patch] = *row.expected;
    EXPECT_EQ(result->launcher_ver, (decltype(result->launcher_ver){major, minor, patch}));
}

using triple = std::array<std::uint32_t, 3>;

// launcher_ver is either an array of exactly three numbers or a text of three dot-separated digit
// runs. Floats are cut toward zero, so 5.9 gives 5, and leading zeros are allowed, so "007" gives
// 7. A text part may not exceed 2147483647 although the expected parts are 32-bit unsigned, so
// 2147483648 is refused. Signs, spaces, letters, empty parts, plain numbers and objects are
// refused too.
INSTANTIATE_TEST_SUITE_P(
    table, launcher_version_reader,
    ::testing::Values(version_case{"array", {5, 0, 10}, triple{5, 0, 10}},
                      version_case{"text", "5.0.10", triple{5, 0, 10}},
                      version_case{"floats are cut toward zero", {5.9, 0, 10}, triple{5, 0, 10}},
                      version_case{"leading zeros in the text", "007.0.1", triple{7, 0, 1}},
                      version_case{"largest 32-bit part", "2147483647.0.0", triple{2147483647, 0, 0}},
                      version_case{"array of two", {5, 0}, std::nullopt},
                      version_case{"array of four", {5, 0, 10, 1}, std::nullopt},
                      version_case{"array with a text", {5, "0", 10}, std::nullopt},
                      version_case{"float beyond any integer", {1e300, 0, 0}, std::nullopt},
                      version_case{"text of two parts", "5.0", std::nullopt},
                      version_case{"empty part", "1..3", std::nullopt},
                      version_case{"trailing dot", "1.2.", std::nullopt},
                      version_case{"sign", "+1.2.3", std::nullopt},
                      version_case{"minus", "-1.2.3", std::nullopt},
                      version_case{"letter", "1.2.3a", std::nullopt},
                      version_case{"space", "1. 2.3", std::nullopt},
                      version_case{"beyond 32 bits", "1.2.2147483648", std::nullopt},
                      version_case{"a number", 5, std::nullopt},
                      version_case{"an object", json::object(), std::nullopt}),
    [](const auto& info) { return morvek::test::test_name(info.param.name); });

TEST_F(api_readers, version_triplet_text)
{
    // parse_version_triplet gives int parts in a tuple, or nullopt.
    EXPECT_EQ(api::parse_version_triplet("5.0.10"), (std::tuple{5, 0, 10}));
    EXPECT_EQ(api::parse_version_triplet("0.0.0"), (std::tuple{0, 0, 0}));
    EXPECT_EQ(api::parse_version_triplet(""), std::nullopt);
    // Dots alone are refused: each part needs at least one digit.
    EXPECT_EQ(api::parse_version_triplet("..."), std::nullopt);
    // A part beyond the integer range is refused rather than wrapped.
    EXPECT_EQ(api::parse_version_triplet("1.2.99999999999"), std::nullopt);
}

TEST_F(api_readers, client_version_filters_and_revisions)
{
    auto input = client_version({5, 0, 10});
    // Replaces the empty launcherdata list with one filter of its own.
    input["launcherdata_filters"] = json::array({{{"pattern", "^licenses/"}, {"type", "m"}}});
    const auto result = client->read_client_version(input);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->gamedata_rev, "g-1");
    EXPECT_EQ(result->launcherdata_rev, "l-1");
    ASSERT_NE(result->gamedata_filters, nullptr);
    ASSERT_EQ(result->gamedata_filters->size(), 1u);
    EXPECT_EQ(result->gamedata_filters->front().pattern, "^data/");
    ASSERT_NE(result->launcherdata_filters, nullptr);
    const auto& launcher = *result->launcherdata_filters;
    // There are two filters: the reader puts a read-only filter for the launcher's own folder
    // first. Its digits are taken from launcher_ver, three per part, so 5.0.10 becomes 005000010.
    ASSERT_EQ(launcher.size(), 2u);
    EXPECT_EQ(launcher[0].pattern, "^Quilmar-Launcher-005000010/");
    EXPECT_EQ(launcher[0].type, morvek::core::file_filter_type::readonly);
    EXPECT_EQ(launcher[1].pattern, "^licenses/");
    using morvek::core::match_file_filter;
    // A path inside that folder matches the read-only filter.
    EXPECT_EQ(match_file_filter(launcher, "Quilmar-Launcher-005000010/plugins/tls/libqopensslbackend.so"),
              morvek::core::file_filter_type::readonly);
    // The pattern is anchored at the start, so the folder deeper in a path does not match, and
    // this path, matched by no filter, gives ignore.
    EXPECT_EQ(match_file_filter(launcher, "x/Quilmar-Launcher-005000010/a"),
              morvek::core::file_filter_type::ignore);
}

TEST_F(api_readers, empty_launcher_filter_list_still_protects_the_plugin_folder)
{
    // launcher_ver given as text leads to the same folder filter, and the filter is there even
    // when the server sends no launcher filters.
    const auto result = client->read_client_version(client_version("5.0.10"));
    ASSERT_TRUE(result.has_value());
    ASSERT_NE(result->launcherdata_filters, nullptr);
    ASSERT_EQ(result->launcherdata_filters->size(), 1u);
    EXPECT_EQ(result->launcherdata_filters->front().pattern, "^Quilmar-Launcher-005000010/");
}

TEST_F(api_readers, client_version_failures)
{
    const auto invalid = morvek::utils::make_error_code(morvek::utils::error::invalid_argument);
    const auto parse_failed = morvek::utils::make_error_code(morvek::utils::error::parse_failed);
    // Each of the five members is required: dropping any one refuses the record with
    // invalid_argument.
    for (const char* key : {"gamedata_rev", "launcherdata_rev", "launcher_ver", "gamedata_filters",
                            "launcherdata_filters"}) {
        auto input = client_version({5, 0, 10});
        input.erase(key);
        const auto result = client->read_client_version(input);
        ASSERT_FALSE(result.has_value()) << key;
        EXPECT_EQ(result.error(), invalid) << key;
    }
    auto revision_number = client_version({5, 0, 10});
    revision_number["gamedata_rev"] = 1;
    // A revision must be a text; a number is refused.
    EXPECT_EQ(client->read_client_version(revision_number).error(), invalid);

    // A bad filter list passes its own error on.
    auto bad_filter = client_version({5, 0, 10});
    bad_filter["gamedata_filters"] = json::array({{{"pattern", "("}, {"type", "manage"}}});
    // A pattern that is not a valid regular expression gives parse_failed, not invalid_argument.
    EXPECT_EQ(client->read_client_version(bad_filter).error(), parse_failed);
    auto not_a_list = client_version({5, 0, 10});
    not_a_list["launcherdata_filters"] = json::object();
    // A filter member that is present but not an array also gives parse_failed, while a missing
    // one gives invalid_argument.
    EXPECT_EQ(client->read_client_version(not_a_list).error(), parse_failed);

    // A clientversion that is not an object is refused with invalid_argument.
    EXPECT_EQ(client->read_client_version(json::array()).error(), invalid);
}

// The filters arrive with the patch information, read on the GUI thread: however long a pattern
// is, the reply is refused with the filter's message rather than taking the thread down.
TEST_F(api_readers, filter_pattern_of_100000_characters_is_refused)
{
    auto input = client_version({5, 0, 10});
    // A pattern of 100006 characters: the "^data/" prefix and 100000 letters.
    input["gamedata_filters"] = json::array({{{"pattern", "^data/" + std::string(100000, 'a')}, {"type", "m"}}});
    morvek::test::log_capture log;
    const auto result = client->read_client_version(input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), morvek::utils::make_error_code(morvek::utils::error::parse_failed));
    // Exactly one log line names the failing filter list and holds the start of the pattern.
    ASSERT_EQ(log.count("Game data filters of the patch information: Invalid file filter regex: 0: ^data/aaa"), 1u);
    // The pattern in that line is cut short, so the whole line stays under 1000 characters.
    EXPECT_LT(log.lines().front().size(), 1000u) << "the whole pattern went to the log";
}

TEST_F(api_readers, patch_info_with_every_member)
{
    const std::string id(40, 'p');
    // Every member of the patch information is present and valid, and the version is given as
    // text.
    const json input{{"session", session_member(id)},
                     {"servers", {{"2", {{"name", "Map"}, {"status", 1}}}}},
                     {"notice", {{"status", 2}, {"message", {"down", "soon"}}}},
                     {"clientversion", client_version("5.1.0")}};
    const auto info = client->read_patch_info(input);
    ASSERT_TRUE(info.has_value());
    const auto& [servers, notice, summary] = *info;
    EXPECT_EQ(servers.size(), 1u);
    // The server key "2" gives type 2 with status 1.
    EXPECT_EQ(static_cast<int>(servers.at(patch_info::server_type{2})), 1);
    EXPECT_EQ(static_cast<int>(notice.first), 2);
    // The two message lines are joined by a newline.
    EXPECT_EQ(notice.second, "down\nsoon");
    EXPECT_EQ(summary.gamedata_rev, "g-1");
    EXPECT_EQ(summary.launcher_ver, (decltype(summary.launcher_ver){5, 1, 0}));
}

// --- tokens ------------------------------------------------------------------------------

using token_case = reader_case<morvek::app::r_token_data>;

class token_reader : public api_readers, public ::testing::WithParamInterface<token_case> {};

TEST_P(token_reader, reads_or_refuses)
{
    // A token reply object with uid and token, both expected to be encrypted.
    expect_read_or_refused(GetParam(), [this](const json& value) { return client->read_token_data(value); });
}

// A token of the accepted length; 39 and 41 are refused.
const std::string token40(40, 'T');

// uid is decrypted and then stripped of unsafe characters, and what is left must fit the length
// bounds. "ab!" strips to 2 characters and is refused, as are 3 characters; 24 pass and 25 are
// refused. The token must be encrypted, must decrypt to exactly 40 characters and is not filtered,
// so a trailing "!" stays.
INSTANTIATE_TEST_SUITE_P(
    table, token_reader,
    ::testing::Values(
        token_case{"plain", {{"uid", "enc:alpha01"}, {"token", "enc:" + token40}},
                   morvek::app::r_token_data{"alpha01", token40}},
        token_case{"space and hyphen kept", {{"uid", "enc:ab c-1"}, {"token", "enc:" + token40}},
                   morvek::app::r_token_data{"ab c-1", token40}},
        token_case{"unsafe characters stripped", {{"uid", "enc:al;ph\"a<01>"}, {"token", "enc:" + token40}},
                   morvek::app::r_token_data{"alpha01", token40}},
        token_case{"token not filtered", {{"uid", "enc:alpha01"}, {"token", "enc:" + std::string(39, 'x') + "!"}},
                   morvek::app::r_token_data{"alpha01", std::string(39, 'x') + "!"}},
        token_case{"uid of 24 characters", {{"uid", "enc:" + std::string(24, 'u')}, {"token", "enc:" + token40}},
                   morvek::app::r_token_data{std::string(24, 'u'), token40}},
        token_case{"uid cut to two characters", {{"uid", "enc:ab!"}, {"token", "enc:" + token40}}, std::nullopt},
        token_case{"uid of 3 characters", {{"uid", "enc:abc"}, {"token", "enc:" + token40}}, std::nullopt},
        token_case{"uid of 25 characters", {{"uid", "enc:" + std::string(25, 'u')}, {"token", "enc:" + token40}},
                   std::nullopt},
        token_case{"token of 39", {{"uid", "enc:alpha01"}, {"token", "enc:" + std::string(39, 'T')}}, std::nullopt},
        token_case{"token of 41", {{"uid", "enc:alpha01"}, {"token", "enc:" + std::string(41, 'T')}}, std::nullopt},
        token_case{"token not encrypted", {{"uid", "enc:alpha01"}, {"token", token40}}, std::nullopt},
        token_case{"token missing", {{"uid", "enc:alpha01"}}, std::nullopt},
        token_case{"uid not a text", {{"uid", 1}, {"token", "enc:" + token40}}, std::nullopt},
        token_case{"not an object", json::array(), std::nullopt}),
    [](const auto& info) { return morvek::test::test_name(info.param.name); });

TEST(strip_unsafe_chars, keeps_only_the_safe_bytes)
{
    // Letters, digits, underscore, space and hyphen stay.
    EXPECT_EQ(api::strip_unsafe_chars("Az09_ -"), "Az09_ -");
    // Dots, slashes, backslash, newline, tab and percent go.
    EXPECT_EQ(api::strip_unsafe_chars("a.b/c\\d\n\te%f"), "abcdef");
    // Each byte of a multi-byte character goes.
    EXPECT_EQ(api::strip_unsafe_chars("\xc3\x89lodie"), "lodie");
    // Built with length 3, so the NUL byte sits inside the string instead of ending the literal,
    // and it is dropped.
    EXPECT_EQ(api::strip_unsafe_chars(std::string("a\0b", 3)), "ab");
    EXPECT_EQ(api::strip_unsafe_chars(""), "");
}

} // namespace
