#pragma once

#include "core/src/account/account_list.h"
#include "widgets/src/widget.h"

#include <QPointer>

#include <memory>
#include <vector>

class QPushButton;
class QStandardItemModel;

namespace morvek::core {
class context;
}

namespace morvek::widgets {
class table_view;
}

namespace morvek::gui {

// The master account's game accounts: play one, or open its control-panel page. A row is an
// index into the account list's accounts; rows of accounts that may not play are greyed out.
class account_list_widget : public widgets::widget
{
    Q_OBJECT

public:
    explicit account_list_widget(std::shared_ptr<core::context> context,
                                 QWidget* parent = nullptr);

    void set_accounts(const std::vector<core::account_list::GameID>& accounts);

    // Lays the header out anew after the page was hidden.
    void refresh() override;

Q_SIGNALS:
    void do_create_game_account();
    void do_refresh_accounts();
    void do_show_account_cp(int aid);
    void do_play_idx(int index);

private:
    std::shared_ptr<core::context> context_;
    QPointer<QPushButton> create_;
    QPointer<QPushButton> refresh_;
    QPointer<widgets::table_view> table_;
    QPointer<QStandardItemModel> model_;
};

} // namespace morvek::gui
