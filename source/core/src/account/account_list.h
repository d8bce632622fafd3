#pragma once

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

namespace morvek::core {

// The signed-in master account: its login state, game accounts and characters. The controller
// fills it from the account-list reply and empties it on logout; the account and character lists
// are fed by its signals. GUI thread only.
class account_list : public QObject {
    Q_OBJECT

public:
    struct GameID {
        std::int32_t aid = 0;
        std::string uid;
        std::int32_t level = 0;
        std::int32_t state = 0; // 0: may play; otherwise a login error code
        std::int32_t count = 0;
        char sex = '\0';
        bool online = false;
    };

    struct CharacterData {
        std::int32_t aid = 0;
        std::int32_t cid = 0;
        std::int32_t slot = 0;
        std::string name;
        std::string account; // uid of the owning game account
        std::int32_t blevel = 0;
        std::int32_t jlevel = 0;
        std::int32_t job = 0;
        std::int32_t hstyle = 0;
        std::int32_t hcolor = 0;
        std::int32_t ccolor = 0;
        std::int32_t skin = 0;
        char sex = '\0';
        bool online = false;
        std::int32_t gmlevel = 0;
        std::int32_t state = 0;
    };

    account_list();

    // Starts a login: not logged in until set_mid.
    void set_credentials(std::string email, std::string password, std::string display_name);
    void set_mid(std::int32_t mid);
    void set_email(std::string email);
    void set_display_name(std::string display_name);

    bool logged_in() const { return logged_in_; }
    std::int32_t mid() const { return mid_; }
    // Empty while not logged in.
    std::string email() const;
    std::string display_name() const;

    const std::vector<GameID>& accounts() const { return accounts_; }
    const std::vector<CharacterData>& characters() const { return characters_; }

    // Invalid records are refused (false) and nothing is emitted; the caller publishes when done.
    bool add_account(std::int32_t aid, std::string uid, std::int32_t level, std::int32_t state,
                     std::int32_t count, char sex, bool online);
    // A character enters only when its game account is already listed.
    bool add_character(std::int32_t aid, std::int32_t cid, std::int32_t slot, std::string name,
                       std::int32_t blevel, std::int32_t jlevel, std::int32_t job,
                       std::int32_t hstyle, std::int32_t hcolor, std::int32_t ccolor,
                       std::int32_t skin, char sex, bool online, std::int32_t gmlevel,
                       std::int32_t state);

    void clear_accounts();
    void clear_characters();
    void publish_accounts();
    void publish_characters();

    // Logout.
    void reset();

public Q_SLOTS:
    // An account whose state is not 0 is refused without a word.
    void play_account(int aid);
    void play_account_at(int index);

Q_SIGNALS:
    void do_run_game(std::string uid, int aid);
    void updated_accounts(std::vector<morvek::core::account_list::GameID> accounts);
    void updated_characters(std::vector<morvek::core::account_list::CharacterData> characters);

private:
    void run_if_allowed(const GameID& account);

    bool logged_in_ = false;
    std::int32_t mid_ = 0;
    std::string email_;
    std::string password_;
    std::string display_name_;
    std::vector<GameID> accounts_;
    std::vector<CharacterData> characters_;
};

// A short English text for a game-server login error code.
std::string login_error_text(int code);

} // namespace morvek::core
