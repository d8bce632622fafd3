/*
 * Tests account_list, which holds the login, the accounts and characters a server reports, and
 * emits do_run_game, updated_accounts and updated_characters. signal_log turns each emitted signal
 * into a short text, so a test can compare every signal and their order at once. filled_list
 * builds a logged-in list with three accounts and two characters before each test; since its log
 * is connected first, it shows that adding records emits nothing. The parameter tables cover which
 * play requests start a game and the login error text for each code.
 */
#include "core/src/account/account_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using morvek::core::account_list;

// Records every signal of the list in the order it comes.
struct signal_log {
    // The connections hold lambdas that capture this, so a signal_log must be built after its list
    // and not outlive it; filled_list declares list first for that reason.
    explicit signal_log(account_list& list)
    {
        QObject::connect(&list, &account_list::do_run_game, [this](std::string uid, int aid) {
            // Each entry is "run", the account's uid and its aid, e.g. "run alpha 5".
            entries.push_back("run " + uid + " " + std::to_string(aid));
        });
        QObject::connect(&list, &account_list::updated_accounts,
                         [this](std::vector<account_list::GameID> accounts) {
                             entries.push_back("accounts " + std::to_string(accounts.size()));
                         });
        QObject::connect(&list, &account_list::updated_characters,
                         [this](std::vector<account_list::CharacterData> characters) {
                             entries.push_back("characters " + std::to_string(characters.size()));
                         });
    }

    std::vector<std::string> entries;
};

// Fills every field not under test with fixed values; the 4001 here is the job that
// characters_carry_the_uid_of_the_first_account_with_their_aid checks.
bool add_character(account_list& list, int aid, int cid, std::string name)
{
    return list.add_character(aid, cid, 0, std::move(name), 99, 70, 4001, 1, 2, 3, 0, 'F', false,
                              0, 0);
}

// Three accounts: alpha may play, beta is refused by the server (state 1), gamma may play.
class filled_list : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.set_credentials("player@example.org", "secret", "");
        // set_mid is what marks the list logged in; e-mail and display name are visible only after
        // it.
        list.set_mid(42);
        list.set_email("player@example.org");
        list.set_display_name("Player");
        // The arguments are aid, uid, then further fields with the server state fourth; beta's 1
        // there is what refuses it.
        ASSERT_TRUE(list.add_account(5, "alpha", 10, 0, 2, 'M', true));
        ASSERT_TRUE(list.add_account(7, "beta", 20, 1, 0, 'F', false));
        ASSERT_TRUE(list.add_account(9, "gamma", 30, 0, 1, 'M', false));
        ASSERT_TRUE(add_character(list, 5, 100, "Ayla"));
        ASSERT_TRUE(add_character(list, 9, 101, "Bren"));
    }

    account_list list;
    // Initialised after list, so it records every signal from SetUp onward.
    signal_log log{list};
};

struct play_row {
    const char* name;
    std::function<void(account_list&)> act;
    std::vector<std::string> signals;
};

// Joins the filled fixture with a table row, so each row runs against a fresh three-account list.
class play : public filled_list, public ::testing::WithParamInterface<play_row> {};

// Each row makes one play request and expects exactly the listed signals, nothing for a refused
// one.
TEST_P(play, runs_only_an_account_that_may_play)
{
    GetParam().act(list);
    EXPECT_EQ(log.entries, GetParam().signals);
}

// play_account looks up an aid and play_account_at a zero-based position: position 2 is gamma with
// aid 9, while aid 8, position -1 and position 3 (one past the three accounts) emit nothing.
INSTANTIATE_TEST_SUITE_P(
    table, play,
    ::testing::Values(
        play_row{"by_aid", [](account_list& l) { l.play_account(5); }, {"run alpha 5"}},
        play_row{"by_aid_refused_state", [](account_list& l) { l.play_account(7); }, {}},
        play_row{"by_unknown_aid", [](account_list& l) { l.play_account(8); }, {}},
        play_row{"by_index", [](account_list& l) { l.play_account_at(2); }, {"run gamma 9"}},
        play_row{"by_index_refused_state", [](account_list& l) { l.play_account_at(1); }, {}},
        play_row{"by_index_negative", [](account_list& l) { l.play_account_at(-1); }, {}},
        play_row{"by_index_past_the_end", [](account_list& l) { l.play_account_at(3); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(filled_list, refuses_invalid_records_and_orphan_characters)
{
    // An aid of zero or below and an empty uid are each refused, leaving the three accounts of
    // SetUp.
    EXPECT_FALSE(list.add_account(0, "zero", 1, 0, 0, 'M', false));
    EXPECT_FALSE(list.add_account(-3, "negative", 1, 0, 0, 'M', false));
    EXPECT_FALSE(list.add_account(11, "", 1, 0, 0, 'M', false));
    EXPECT_EQ(list.accounts().size(), 3u);

    // A character needs a positive aid and cid, a name, and an aid already among the accounts.
    EXPECT_FALSE(add_character(list, 0, 200, "NoAccount"));
    EXPECT_FALSE(add_character(list, 5, 0, "NoId"));
    EXPECT_FALSE(add_character(list, 5, 201, ""));
    EXPECT_FALSE(add_character(list, 6, 202, "Orphan")) << "aid 6 is not listed";
    EXPECT_EQ(list.characters().size(), 2u);
    EXPECT_TRUE(log.entries.empty()) << "adding publishes nothing";
}

TEST_F(filled_list, characters_carry_the_uid_of_the_first_account_with_their_aid)
{
    // A second account with aid 9 is accepted; a character for aid 9 then takes the uid of the
    // first one, gamma.
    ASSERT_TRUE(list.add_account(9, "gamma-again", 1, 0, 0, 'M', false));
    ASSERT_TRUE(add_character(list, 9, 102, "Cato"));
    EXPECT_EQ(list.characters().back().account, "gamma");
    EXPECT_EQ(list.characters().front().account, "alpha");
    EXPECT_EQ(list.characters().front().job, 4001);
}

TEST_F(filled_list, reset_logs_out_and_empties_both_lists_in_order)
{
    list.reset();
    // Reset emits an empty character list, then an empty account list, then an empty character
    // list again, in exactly that order.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"characters 0", "accounts 0", "characters 0"}));
    EXPECT_FALSE(list.logged_in());
    EXPECT_EQ(list.mid(), 0);
    EXPECT_TRUE(list.accounts().empty());
    EXPECT_TRUE(list.characters().empty());
    // Logging in again would show a kept e-mail, so the empty texts prove reset cleared them
    // rather than only hiding them.
    list.set_mid(1);
    EXPECT_EQ(list.email(), "") << "reset forgets the e-mail";
    EXPECT_EQ(list.display_name(), "");
}

TEST_F(filled_list, publishing_sends_the_current_lists)
{
    // Publishing sends the lists as they stand; clear_characters emits an empty character list but
    // leaves the accounts.
    list.publish_accounts();
    list.publish_characters();
    list.clear_characters();
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"accounts 3", "characters 2", "characters 0"}));
    EXPECT_EQ(list.accounts().size(), 3u);
}

TEST(account_list, e_mail_and_display_name_only_while_logged_in)
{
    account_list list;
    // Credentials alone do not log in, so the e-mail and display name stay hidden though they are
    // set.
    list.set_credentials("typed@example.org", "pw", "");
    list.set_email("reply@example.org");
    list.set_display_name("Shown");
    EXPECT_EQ(list.email(), "");
    EXPECT_EQ(list.display_name(), "");

    list.set_mid(7);
    EXPECT_EQ(list.email(), "reply@example.org");
    EXPECT_EQ(list.display_name(), "Shown");

    // New credentials log out again, and the e-mail from the earlier login is hidden.
    list.set_credentials("next@example.org", "pw2", "");
    EXPECT_FALSE(list.logged_in()) << "a new login starts logged out";
    EXPECT_EQ(list.email(), "");
}

struct error_row {
    int code;
    const char* text;
};

class login_error : public ::testing::TestWithParam<error_row> {};

TEST_P(login_error, text_of_code)
{
    // Codes outside the table (0, 17, 20, 99, 108, negatives and both int limits) give "Unknown
    // Error.", and 15 and 16 share one text.
    EXPECT_EQ(morvek::core::login_error_text(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    table, login_error,
    ::testing::Values(
        error_row{1, "Unregistered ID."}, error_row{2, "Incorrect Password."},
        error_row{3, "Account Expired."}, error_row{4, "Rejected from server."},
        error_row{5, "Blocked by GM."}, error_row{6, "Not latest game EXE."},
        error_row{7, "Banned."}, error_row{8, "Server Over-population."},
        error_row{9, "Account limit from company"}, error_row{10, "Ban by DBA"},
        error_row{11, "Email not confirmed"}, error_row{12, "Ban by GM"},
        error_row{13, "Working in DB"}, error_row{14, "Self Lock"},
        error_row{15, "Not Permitted Group"}, error_row{16, "Not Permitted Group"},
        error_row{18, "Illegal program ban."}, error_row{19, "3rd party tools."},
        error_row{100, "Account gone."}, error_row{101, "Login info remains."},
        error_row{102, "Hacking investigation."}, error_row{103, "Bug investigation."},
        error_row{104, "Deleting char."}, error_row{105, "Deleting spouse char."},
        error_row{106, "Key not confirmed."}, error_row{107, "Mobile Authentication"},
        error_row{0, "Unknown Error."}, error_row{17, "Unknown Error."},
        error_row{20, "Unknown Error."}, error_row{99, "Unknown Error."},
        error_row{108, "Unknown Error."}, error_row{-1, "Unknown Error."},
        error_row{INT_MIN, "Unknown Error."}, error_row{INT_MAX, "Unknown Error."}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so a negative code gets a
        // minus_ prefix; it is widened to long long first because negating INT_MIN as an int
        // overflows.
        const auto code = info.param.code;
        return code < 0 ? "minus_" + std::to_string(-(static_cast<long long>(code)))
                        : std::to_string(code);
    });

} // namespace
