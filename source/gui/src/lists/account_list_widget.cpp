#include "gui/src/lists/account_list_widget.h"

#include "core/src/config/context.h"
#include "gui/src/lists/list_table.h"
#include "utils/src/format.h"
#include "utils/src/text.h"
#include "widgets/src/gender_icon.h"
#include "widgets/src/table_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace morvek::gui {
namespace {

enum column : int { gender = 0, account = 1, chars = 2, state = 3 };

QString state_text(const core::account_list::GameID& account)
{
    if (account.state != 0) return utils::to_qstring(core::login_error_text(account.state));
    if (account.level < 1) return QStringLiteral("Ok");
    return utils::to_qstring(utils::format("GM:{:d}", account.level));
}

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
    table_->setModel(list_table::make_model({QStringLiteral("Gender"), QStringLiteral("Account"),
                                             QStringLiteral("Chars"), QStringLiteral("State")},
                                            this));
    auto* header = table_->horizontalHeader();
    header->setSectionResizeMode(column::gender, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(column::account, QHeaderView::Stretch);
    header->setSectionResizeMode(column::chars, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(column::state, QHeaderView::ResizeToContents);
    // Rows stay in the account list's order: a row is an index into it.
    header->setSectionsClickable(false);
    inner_layout()->addWidget(table_);

    const QIcon external(QStringLiteral(":/ExternalLink"));
    create_ = new QPushButton(external, QStringLiteral("Create new"));
    refresh_ = new QPushButton(QStringLiteral("Refresh"));
    refresh_->setEnabled(false);
    refresh_->hide();
    show_cp_ = new QPushButton(external, QStringLiteral("Show in CP"));
    show_cp_->setEnabled(false);
    play_ = new QPushButton(QIcon(QStringLiteral(":/RunClient")), QStringLiteral("Play"));
    play_->setEnabled(false);

    auto* bar = new QWidget();
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(create_, 1);
    buttons->addWidget(refresh_, 3);
    buttons->addStretch(3);
    buttons->addWidget(show_cp_, 3);
    buttons->addWidget(play_, 3);
    inner_layout()->addWidget(bar);

    connect(create_, &QPushButton::clicked, this, &account_list_widget::do_create_game_account);
    connect(show_cp_, &QPushButton::clicked, this, &account_list_widget::show_selected_cp);
    connect(play_, &QPushButton::clicked, this, &account_list_widget::play_selected);
    connect(table_, &QAbstractItemView::doubleClicked, this, &account_list_widget::play_index);
    connect(table_, &widgets::table_view::return_pressed, this, &account_list_widget::play_index);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &account_list_widget::update_buttons);
}

void account_list_widget::set_accounts(const std::vector<core::account_list::GameID>& accounts)
{
    auto* model = qobject_cast<QStandardItemModel*>(table_->model());
    table_->setUpdatesEnabled(false);
    model->setRowCount(static_cast<int>(accounts.size()));
    for (int row = 0; row < static_cast<int>(accounts.size()); ++row) {
        const auto& entry = accounts[static_cast<std::size_t>(row)];
        auto* gender = new QStandardItem(widgets::gender_icon(entry.sex), sex_text(entry.sex));
        auto* account = new QStandardItem(utils::to_qstring(entry.uid));
        list_table::style_account(account, entry.level > 0, entry.online);
        auto* chars = new QStandardItem(QString::number(entry.count));
        auto* state = new QStandardItem(state_text(entry));
        const QList<QStandardItem*> items{gender, account, chars, state};
        list_table::set_row(model, row, items, entry.state != 0);
    }
    table_->setUpdatesEnabled(true);
}

void account_list_widget::refresh()
{
    auto* header = table_->horizontalHeader();
    header->hide();
    update();
    header->show();
    widgets::widget::refresh();
}

std::optional<int> account_list_widget::accepted_row(const QModelIndex& index) const
{
    if (!index.isValid()) return std::nullopt;
    const int row = index.row();
    const auto count = context_->account_list()->accounts().size();
    if (row < 0 || static_cast<std::size_t>(row) >= count) return std::nullopt;
    return row;
}

void account_list_widget::update_buttons(const QItemSelection& selected, const QItemSelection&)
{
    const bool usable = !selected.isEmpty() && !selected.indexes().isEmpty()
                        && accepted_row(selected.indexes().first()).has_value();
    play_->setEnabled(usable);
    show_cp_->setEnabled(usable);
}

void account_list_widget::play_index(const QModelIndex& index)
{
    if (const auto row = accepted_row(index)) Q_EMIT do_play_idx(*row);
}

void account_list_widget::play_selected()
{
    play_index(table_->currentIndex());
}

void account_list_widget::show_selected_cp()
{
    if (const auto row = accepted_row(table_->currentIndex())) {
        const auto& accounts = context_->account_list()->accounts();
        Q_EMIT do_show_account_cp(accounts[static_cast<std::size_t>(*row)].aid);
    }
}

} // namespace morvek::gui
