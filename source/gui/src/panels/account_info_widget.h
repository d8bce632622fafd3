#pragma once

#include "core/src/account/account_list.h"
#include "widgets/src/single_tab_widget.h"

#include <QPointer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;

namespace morvek::core {
class context;
struct server_profile;
} // namespace morvek::core

namespace morvek::gui {

// Shown in place of the login form while the master account is signed in: a greeting, the game
// server menu and "Log out".
class account_info_widget : public widgets::single_tab_widget
{
    Q_OBJECT

public:
    explicit account_info_widget(std::shared_ptr<core::context> context,
                                 QWidget* parent = nullptr);
    ~account_info_widget() override;

    // Signed in as soon as there is an e-mail or a game account.
    void set_user(const std::string& email, const std::string& display_name,
                  const std::vector<core::account_list::GameID>& accounts);
    // Builds the server menu from the server profiles, anew on every call. Without a current
    // profile the first one is selected.
    void set_servers();
    void set_server_text(const std::string& name);

public Q_SLOTS:
    void server_selected(bool checked);

Q_SIGNALS:
    void do_logout();
    void do_create_game_account();

private:
    void select_server(const QAction* action);

    using server_action = std::pair<std::unique_ptr<QAction>, std::shared_ptr<core::server_profile>>;

    std::shared_ptr<core::context> context_;
    QPointer<QActionGroup> server_group_;
    std::vector<server_action> server_actions_;
    QPointer<QLabel> greeting_;
    QPointer<QMenu> server_menu_;
    QPointer<QPushButton> logout_;
    QPointer<QPushButton> server_button_;
    QPointer<QAction> create_game_account_;
};

} // namespace morvek::gui
