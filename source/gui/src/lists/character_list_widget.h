#pragma once

#include "core/src/account/account_list.h"
#include "widgets/src/widget.h"

#include <QPointer>

#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;

namespace morvek::core {
class context;
}

namespace morvek::widgets {
class table_view;
}

namespace morvek::gui {

// The master account's characters, sortable by any column and filtered by name, job or game
// account (see parse_character_filter). Playing a character starts its game account. A row of
// the source model is an index into the account list's characters.
class character_list_widget : public widgets::widget
{
    Q_OBJECT

public:
    // The role of the values the columns sort by: the name, the job id, the base level in the
    // high and the job level in the low 16 bits, and the account.
    static constexpr int sort_role = Qt::UserRole + 1;

    explicit character_list_widget(std::shared_ptr<core::context> context,
                                   QWidget* parent = nullptr);

    // The filter and the sort order stay as they are.
    void set_characters(const std::vector<core::account_list::CharacterData>& characters);

    // Focuses the filter field with its text selected.
    void focus_filter();

    // Lays the header out anew after the page was hidden.
    void refresh() override;

Q_SIGNALS:
    void do_create_game_character();
    void do_refresh_characters();
    // Carries the character's cid.
    void do_show_character_cp(int aid);
    // Carries the aid of the character's game account.
    void do_play_id(int aid);

protected:
    // Ctrl+F focuses the filter; Escape in the filter lifts it and goes back to the list.
    void keyPressEvent(QKeyEvent* event) override;

private Q_SLOTS:
    void apply_filter(const QString& text);
    void set_filter(int column, const QString& text, Qt::CaseSensitivity case_sensitivity);
    void return_to_list();

private:
    std::shared_ptr<core::context> context_;
    QPointer<QPushButton> refresh_;
    QPointer<widgets::table_view> table_;
    QPointer<QStandardItemModel> model_;
    QPointer<QSortFilterProxyModel> proxy_;
    QPointer<QLineEdit> filter_;
};

} // namespace morvek::gui
