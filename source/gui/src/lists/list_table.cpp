#include "gui/src/lists/list_table.h"

#include "widgets/src/table_view.h"

#include <QAbstractProxyModel>
#include <QBrush>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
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

void attach(widgets::table_view* table, QAbstractProxyModel* proxy, QStandardItemModel* model)
{
    proxy->setSourceModel(model);
    table->setModel(proxy);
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

void fill(widgets::table_view* table, QStandardItemModel* model, int count,
          const std::function<row(int)>& row_at)
{
    auto* proxy = qobject_cast<QAbstractProxyModel*>(table->model());
    Q_ASSERT(proxy != nullptr && proxy->sourceModel() == model);
    // Said before the rows go: a reset of the model clears the selection without a word, and the
    // buttons follow the selection.
    table->clearSelection();
    proxy->setSourceModel(nullptr);
    model->setRowCount(0);
    model->setRowCount(count);
    for (int index = 0; index < count; ++index) {
        const auto [items, disabled] = row_at(index);
        if (disabled) disable_row(items);
        for (int column = 0; column < items.size(); ++column) model->setItem(index, column, items.at(column));
    }
    proxy->setSourceModel(model);
}

void lay_out_header_anew(widgets::table_view* table)
{
    auto* header = table->horizontalHeader();
    header->hide();
    table->update();
    header->show();
}

buttons make_buttons(QPushButton* leading)
{
    const QIcon external(QStringLiteral(":/ExternalLink"));
    buttons made{new QWidget(), new QPushButton(QStringLiteral("Refresh")),
                 new QPushButton(external, QStringLiteral("Show in CP")),
                 new QPushButton(QIcon(QStringLiteral(":/RunClient")), QStringLiteral("Play"))};
    made.refresh->setEnabled(false);
    made.refresh->hide();
    made.show_cp->setEnabled(false);
    made.play->setEnabled(false);

    auto* layout = new QHBoxLayout(made.bar);
    layout->setContentsMargins(0, 0, 0, 0);
    if (leading != nullptr) layout->addWidget(leading, 1);
    layout->addWidget(made.refresh, 3);
    layout->addStretch(3);
    layout->addWidget(made.show_cp, 3);
    layout->addWidget(made.play, 3);
    return made;
}

} // namespace morvek::gui::list_table
