/*
 * Shows the game accounts in a four-column table and turns a double-click, Enter, Play or Show in
 * CP into a signal that carries an account's index or aid. The list_table helpers set the view up,
 * fill it and wire it. The model sits behind an identity proxy, so list_table::fill can swap the
 * source model out while it rebuilds the rows. The actions look entries up in context_'s account
 * list at the moment they fire, so set_accounts must be given that same list in the same order.
 */
#include "gui/src/lists/account_list_widget.h"

#include "core/src/config/context.h"
#include "gui/src/lists/list_table.h"
#include "utils/src/format.h"
#include "utils/src/text.h"
#include "widgets/src/gender_icon.h"
#include "widgets/src/picture_icon.h"
#include "widgets/src/table_view.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace morvek::gui {
namespace {

// Must match the order of the header names given to make_model below.
enum column : int { gender = 0, account = 1, chars = 2, state = 3 };

// A non-zero state wins and shows its login error text; otherwise level 0 reads "Ok" and level 99
// reads "GM:99".
QString state_text(const core::account_list::GameID& account)
{
    if (account.state != 0) return utils::to_qstring(core::login_error_text(account.state));
    if (account.level < 1) return QStringLiteral("Ok");
    return utils::to_qstring(utils::format("GM:{:d}", account.level));
}

// '\0' gives an empty cell; any other byte is shown as one Latin-1 letter, so 'F' gives "F".
QString sex_text(char sex)
{
    return sex == '\0' ? QString() : QString(QChar::fromLatin1(sex));
}

} // namespace

account_list_widget::account_list_widget(std::shared_ptr<core::context> context, QWidget* parent)
    : widgets::widget(QStringLiteral("Game Account List"), {}, {}, parent)
    , context_(std::move(context))
{
    table_ = new widgets::table_view();
    list_table::set_up(table_);
    table_->set_placeholder_text(QStringLiteral(
        "You don't have any game accounts yet.\nTo create one, please visit the Control Panel or "
        "click the \"+\" button below."));
    model_ = list_table::make_model({QStringLiteral("Gender"), QStringLiteral("Account"),
                                     QStringLiteral("Chars"), QStringLiteral("State")},
                                    this);
    // Shown through a proxy that changes nothing, so that it can be filled off the table.
    list_table::attach(table_, new QIdentityProxyModel(this), model_);
    // The account name takes the spare width; the other three columns shrink to fit their
    // contents.
    auto* header = table_->horizontalHeader();
    header->setSectionResizeMode(column::gender, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(column::account, QHeaderView::Stretch);
    header->setSectionResizeMode(column::chars, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(column::state, QHeaderView::ResizeToContents);
    // Rows stay in the account list's order: a row is an index into it.
    header->setSectionsClickable(false);
    inner_layout()->addWidget(table_);

    // Given to make_buttons as its leading widget, so it sits first in the button bar.
    create_ = new QPushButton(widgets::picture_icon(QStringLiteral(":/ExternalLink")),
                              QStringLiteral("Create new"));
    const auto buttons = list_table::make_buttons(create_);
    refresh_ = buttons.refresh;
    inner_layout()->addWidget(buttons.bar);

    connect(create_, &QPushButton::clicked, this, &account_list_widget::do_create_game_account);
    // Reads the list anew on every call, so the count and the lookups always see the current
    // accounts rather than a copy taken here.
    const auto accounts = [this]() -> const auto& { return context_->account_list()->accounts(); };
    list_table::wire(table_, buttons, this,
                     {.count = [accounts] { return accounts().size(); },
                      .play = [this](std::size_t index) { Q_EMIT do_play_idx(static_cast<int>(index)); },
                      .show_cp = [this, accounts](std::size_t index) {
                          Q_EMIT do_show_account_cp(accounts()[index].aid);
                      }});
}

// Rows whose state is non-zero are built disabled. Each row index must match the entry at the same
// position in context_'s list, because the actions index that list.
void account_list_widget::set_accounts(const std::vector<core::account_list::GameID>& accounts)
{
    list_table::fill(table_, model_, static_cast<int>(accounts.size()), [&accounts](int row) {
        const auto& entry = accounts[static_cast<std::size_t>(row)];
        auto* gender = new QStandardItem(widgets::gender_icon(entry.sex), sex_text(entry.sex));
        auto* account = new QStandardItem(utils::to_qstring(entry.uid));
        // A GM account is bold yellow and an online one italic dark red; an account that is both
        // ends up bold italic dark red, because the second colour is applied last.
        list_table::style_account(account, entry.level > 0, entry.online);
        auto* chars = new QStandardItem(QString::number(entry.count));
        auto* state = new QStandardItem(state_text(entry));
        return list_table::row{{gender, account, chars, state}, entry.state != 0};
    });
}

void account_list_widget::refresh()
{
    list_table::lay_out_header_anew(table_);
    widgets::widget::refresh();
}

} // namespace morvek::gui
