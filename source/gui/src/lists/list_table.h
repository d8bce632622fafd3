#pragma once

#include <QList>
#include <QStringList>

#include <cstddef>
#include <functional>

class QAbstractProxyModel;
class QObject;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QWidget;

namespace morvek::widgets {
class table_view;
}

// What the account and the character list share: the look and behaviour of their tables, of
// their account cells and of the buttons under them, and how they are filled.
namespace morvek::gui::list_table {

// Whole rows, one at a time, read-only, scrolled by pixels; Tab leaves the table.
void set_up(widgets::table_view* table);

// A model of no rows with one left-aligned header per text.
QStandardItemModel* make_model(const QStringList& headers, QObject* parent);

// Shows the model through the proxy, which the table views.
void attach(widgets::table_view* table, QAbstractProxyModel* proxy, QStandardItemModel* model);

// A game master's account is bold and yellow; an online one italic and dark red, which wins the
// colour over the game master's.
void style_account(QStandardItem* item, bool game_master, bool online);

// Greys out a row: its items can be neither selected nor activated.
void disable_row(const QList<QStandardItem*>& items);

// One row's items, column by column, greyed out when asked.
struct row {
    QList<QStandardItem*> items;
    bool disabled = false;
};

// Replaces the rows of the model that the table shows through a proxy (see attach) with
// `count` new ones; the selection goes with the old rows. The model is off the proxy while it is
// filled, so the proxy sorts and the table lays out once for the whole list: set in view, every
// item set would re-sort and lay out the whole list again.
void fill(widgets::table_view* table, QStandardItemModel* model, int count,
          const std::function<row(int)>& row_at);

// Lays the header out anew, as after the page was hidden.
void lay_out_header_anew(widgets::table_view* table);

// The bar under a list: the leading button if any, a hidden and disabled "Refresh", room, then
// "Show in CP" and "Play", both disabled until a usable row is selected.
struct buttons {
    QWidget* bar;
    QPushButton* refresh;
    QPushButton* show_cp;
    QPushButton* play;
};
buttons make_buttons(QPushButton* leading = nullptr);

// A list's rows stand for the entries of an outside list, row n of the model for entry n, which
// may have shrunk since the table was filled. Wires the table and its buttons on behalf of the
// receiver: a double-click, Return or "Play" plays the current row's entry, "Show in CP" shows it,
// and both buttons are enabled while the selected row stands for an entry.
struct entry_actions {
    std::function<std::size_t()> count;
    std::function<void(std::size_t)> play;
    std::function<void(std::size_t)> show_cp;
};
void wire(widgets::table_view* table, const buttons& buttons, QObject* receiver, entry_actions actions);

} // namespace morvek::gui::list_table
