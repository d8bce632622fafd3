/*
 * Shows who is signed in and lets the user pick the game server profile. set_servers rebuilds the
 * menu from the context's option info, one checkable action per profile in an exclusive group.
 * server_actions_ pairs each action with its profile, so that a choice made through
 * server_selected, or made by set_servers itself, reaches select_server, which selects the profile
 * and renames the button. set_user changes only the greeting and whether "Log out" is enabled.
 */
#include "gui/src/panels/account_info_widget.h"

#include "core/src/config/context.h"
#include "core/src/config/optioninfo.h"
#include "core/src/config/server_profile.h"
#include "utils/src/format.h"
#include "utils/src/text.h"
#include "widgets/src/direction_isolate.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace morvek::gui {

account_info_widget::account_info_widget(std::shared_ptr<core::context> context, QWidget* parent)
    : widgets::single_tab_widget(QStringLiteral("Account Info"), {}, Qt::AlignTop, parent)
    , context_(std::move(context))
{
    server_group_ = new QActionGroup(this);
    greeting_ = new QLabel(QString());
    // The display name is the user's own choice; it is shown as typed, never as markup.
    greeting_->setTextFormat(Qt::PlainText);
    server_menu_ = new QMenu(this);
    create_game_account_ = new QAction(QStringLiteral("Create new Game Account"), this);
    connect(create_game_account_, &QAction::triggered, this,
            &account_info_widget::do_create_game_account);

    server_button_ = new QPushButton(QStringLiteral("Servers\u2026"));
    server_button_->setMenu(server_menu_);
    logout_ = new QPushButton(QStringLiteral("Log out"));
    connect(logout_, &QPushButton::clicked, this, &account_info_widget::do_logout);

    auto* layout = inner_layout();
    layout->addWidget(greeting_);
    layout->addWidget(server_button_);
    layout->addWidget(logout_);

    // Starts signed out, with an empty greeting and "Log out" disabled.
    set_user({}, {}, {});
}

// The server actions have no Qt parent: this panel owns them, and they leave the group and the
// menu as they go, before Qt deletes those.
account_info_widget::~account_info_widget() = default;

void account_info_widget::set_user(const std::string& email, const std::string& display_name,
                                   const std::vector<core::account_list::GameID>& accounts)
{
    // For example, an empty e-mail with one game account still counts as signed in.
    const bool signed_in = !email.empty() || !accounts.empty();
    greeting_->setText(signed_in ? utils::to_qstring(utils::format("Hello, {} [{}]",
                                                                   widgets::isolate_direction(display_name),
                                                                   widgets::isolate_direction(email)))
                                 : QString());
    logout_->setEnabled(signed_in);
}

void account_info_widget::set_servers()
{
    server_menu_->clear();
    // Clearing the vector deletes the old actions, which leave the group, so the group holds only
    // the new ones below.
    server_actions_.clear();
    server_group_->setExclusive(true);

    auto* options = context_->optioninfo();
    // lock gives null when there is no current profile or it has expired; then no action matches
    // and found_current stays false.
    const auto current = options->current_profile().lock();
    bool found_current = false;
    for (const auto& profile : options->profiles()) {
        auto action = std::make_unique<QAction>(utils::to_qstring(profile->name));
        action->setCheckable(true);
        server_group_->addAction(action.get());
        // Matched by shared_ptr identity, not by name, so two profiles with the same name stay
        // distinct.
        if (current && current == profile) {
            action->setChecked(true);
            set_server_text(profile->name);
            found_current = true;
        }
        connect(action.get(), &QAction::triggered, this, &account_info_widget::server_selected);
        server_actions_.emplace_back(std::move(action), profile);
    }
    server_menu_->addActions(server_group_->actions());

    // With no profiles the menu stays empty and the button keeps its earlier text.
    if (!found_current && !server_actions_.empty()) {
        auto* first = server_actions_.front().first.get();
        first->setChecked(true);
        // Not through server_selected: when this runs inside another signal's slot, that
        // signal's sender is not one of our actions.
        select_server(first);
    }
}

void account_info_widget::set_server_text(const std::string& name)
{
    server_button_->setText(utils::to_qstring(utils::format("Server: {}", name)));
}

void account_info_widget::server_selected(bool checked)
{
    // A trigger that leaves the action unchecked selects nothing.
    if (!checked) return;
    auto* action = qobject_cast<QAction*>(sender());
    // When the call does not come from a QAction, the group's checked action is used.
    if (action == nullptr) action = server_group_->checkedAction();
    select_server(action);
}

void account_info_widget::select_server(const QAction* action)
{
    if (action == nullptr) return;
    const auto chosen = std::ranges::find_if(
        server_actions_, [action](const server_action& entry) { return entry.first.get() == action; });
    // An action that is not in the current list selects nothing.
    if (chosen == server_actions_.end()) return;
    context_->optioninfo()->select_profile(chosen->second);
    // The button names the server in use, also after a choice in the menu.
    set_server_text(chosen->second->name);
}

} // namespace morvek::gui
