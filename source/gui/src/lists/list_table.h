#pragma once

#include <QList>
#include <QStringList>

class QObject;
class QStandardItem;
class QStandardItemModel;

namespace morvek::widgets {
class table_view;
}

// What the account and the character list share: the look and behaviour of their tables and of
// their account cells.
namespace morvek::gui::list_table {

// Whole rows, one at a time, read-only, scrolled by pixels; Tab leaves the table.
void set_up(widgets::table_view* table);

// A model of no rows with one left-aligned header per text.
QStandardItemModel* make_model(const QStringList& headers, QObject* parent);

// A game master's account is bold and yellow; an online one italic and dark red, which wins the
// colour over the game master's.
void style_account(QStandardItem* item, bool game_master, bool online);

// Greys out a row: its items can be neither selected nor activated.
void disable_row(const QList<QStandardItem*>& items);

// Puts one row's items into the model, column by column, greyed out when asked.
void set_row(QStandardItemModel* model, int row, const QList<QStandardItem*>& items, bool disabled);

} // namespace morvek::gui::list_table
