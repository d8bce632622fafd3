/*
 * Keeps a master account's login state, game accounts and characters in memory, on the GUI thread.
 * set_credentials starts a login with logged_in_ false, and set_mid completes it. email and
 * display_name read empty until then. add_account and add_character fill the vectors without
 * emitting. Views learn of changes only through publish_accounts, publish_characters or the clear
 * calls, which emit the current contents. Play requests pass through run_if_allowed, which emits
 * do_run_game only for an account whose state is 0. login_error_text maps server codes to fixed
 * English texts.
 */
#include "core/src/account/account_list.h"

#include <algorithm>
#include <map>

namespace morvek::core {

account_list::account_list() : QObject(nullptr) {}

void account_list::set_credentials(std::string email, std::string password,
                                   std::string display_name)
{
    // mid_ is left as it was, so a previous login's mid stays readable until set_mid replaces it.
    logged_in_ = false;
    email_ = std::move(email);
    password_ = std::move(password);
    display_name_ = std::move(display_name);
}

void account_list::set_mid(std::int32_t mid)
{
    logged_in_ = true;
    mid_ = mid;
}

void account_list::set_email(std::string email)
{
    email_ = std::move(email);
}

void account_list::set_display_name(std::string display_name)
{
    display_name_ = std::move(display_name);
}

std::string account_list::email() const
{
    // The stored email is kept even while logged out; only the getter hides it.
    return logged_in_ ? email_ : std::string();
}

std::string account_list::display_name() const
{
    return logged_in_ ? display_name_ : std::string();
}

bool account_list::add_account(std::int32_t aid, std::string uid, std::int32_t level,
                               std::int32_t state, std::int32_t count, char sex, bool online)
{
    // Ids below 1 and empty uids are refused. A repeated aid is still added, and lookups by aid
    // then find the first entry.
    if (aid < 1 || uid.empty()) return false;
    accounts_.push_back(GameID{aid, std::move(uid), level, state, count, sex, online});
    return true;
}

bool account_list::add_character(std::int32_t aid, std::int32_t cid, std::int32_t slot,
                                 std::string name, std::int32_t blevel, std::int32_t jlevel,
                                 std::int32_t job, std::int32_t hstyle, std::int32_t hcolor,
                                 std::int32_t ccolor, std::int32_t skin, char sex, bool online,
                                 std::int32_t gmlevel, std::int32_t state)
{
    if (aid < 1 || cid < 1 || name.empty()) return false;
    // The owner's uid is copied into the character, so the character keeps the uid even if the
    // account list changes later.
    const auto owner = std::ranges::find(accounts_, aid, &GameID::aid);
    if (owner == accounts_.end()) return false;
    characters_.push_back(CharacterData{aid, cid, slot, std::move(name), owner->uid, blevel, jlevel,
                                        job, hstyle, hcolor, ccolor, skin, sex, online, gmlevel,
                                        state});
    return true;
}

void account_list::clear_accounts()
{
    accounts_.clear();
    // This emits updated_characters before updated_accounts, so character views clear first.
    clear_characters();
    Q_EMIT updated_accounts(accounts_);
}

void account_list::clear_characters()
{
    characters_.clear();
    Q_EMIT updated_characters(characters_);
}

void account_list::publish_accounts()
{
    Q_EMIT updated_accounts(accounts_);
}

void account_list::publish_characters()
{
    Q_EMIT updated_characters(characters_);
}

void account_list::reset()
{
    email_.clear();
    password_.clear();
    display_name_.clear();
    mid_ = 0;
    logged_in_ = false;
    clear_accounts();
    clear_characters();
}

void account_list::play_account(int aid)
{
    const auto account = std::ranges::find(accounts_, aid, &GameID::aid);
    if (account != accounts_.end()) run_if_allowed(*account);
}

void account_list::play_account_at(int index)
{
    // A negative or past-end index is ignored. For example, index 3 with three accounts does
    // nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= accounts_.size()) return;
    run_if_allowed(accounts_[static_cast<std::size_t>(index)]);
}

void account_list::run_if_allowed(const GameID& account)
{
    // A non-zero state blocks the run, and no error is emitted.
    if (account.state != 0) return;
    // Copies: a receiver may change the list before the arguments are read.
    const auto uid = account.uid;
    const auto aid = account.aid;
    Q_EMIT do_run_game(uid, aid);
}

std::string login_error_text(int code)
{
    static const std::map<int, std::string> texts{
        {1, "Unregistered ID."},
        {2, "Incorrect Password."},
        {3, "Account Expired."},
        {4, "Rejected from server."},
        {5, "Blocked by GM."},
        {6, "Not latest game EXE."},
        {7, "Banned."},
        {8, "Server Over-population."},
        {9, "Account limit from company"},
        {10, "Ban by DBA"},
        {11, "Email not confirmed"},
        {12, "Ban by GM"},
        {13, "Working in DB"},
        {14, "Self Lock"},
        {15, "Not Permitted Group"},
        {16, "Not Permitted Group"},
        {18, "Illegal program ban."},
        {19, "3rd party tools."},
        {100, "Account gone."},
        {101, "Login info remains."},
        {102, "Hacking investigation."},
        {103, "Bug investigation."},
        {104, "Deleting char."},
        {105, "Deleting spouse char."},
        {106, "Key not confirmed."},
        {107, "Mobile Authentication"},
    };
    const auto text = texts.find(code);
    // Codes missing from the table, such as 0, 17 or 20 to 99, give "Unknown Error."
    return text != texts.end() ? text->second : "Unknown Error.";
}

} // namespace morvek::core
