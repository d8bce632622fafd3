#include "gui/src/lists/list_table.h"

#include "widgets/src/table_view.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QStandardItem>
#include <QStandardItemModel>

namespace morvek::gui::list_table {

void set_up(widgets::table_view* table)
{
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
}

QStandardItemModel* make_model(const QStringList& headers, QObject* parent)
{
    auto* model = new QStandardItemModel(0, static_cast<int>(headers.size()), parent);
    for (int column = 0; column < headers.size(); ++column) {
        auto* header = new QStandardItem(headers.at(column));
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        model->setHorizontalHeaderItem(column, header);
    }
    return model;
}

void style_account(QStandardItem* item, bool game_master, bool online)
{
    if (game_master) {
        QFont font = item->font();
        font.setWeight(QFont::Bold);
        item->setFont(font);
        item->setForeground(QBrush(Qt::yellow));
    }
    if (online) {
        QFont font = item->font();
        font.setItalic(true);
        item->setFont(font);
        item->setForeground(QBrush(Qt::darkRed));
    }
}

void disable_row(const QList<QStandardItem*>& items)
{
    for (auto* item : items) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
}

void set_row(QStandardItemModel* model, int row, const QList<QStandardItem*>& items, bool disabled)
{
    if (disabled) disable_row(items);
    for (int column = 0; column < items.size(); ++column) model->setItem(row, column, items.at(column));
}

} // namespace morvek::gui::list_table
