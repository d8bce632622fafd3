/*
 * Holds the helpers shared by the account and character lists. set_up and make_model prepare the
 * view and the model. attach puts a proxy between them, and it must run before fill, which asserts
 * that the proxy is there, and before wire, which connects to the selection model the view gets
 * from setModel. fill rebuilds the rows behind the proxy. make_buttons builds the bar, and wire
 * connects the view and the buttons to the entry actions through entry_of, which maps a view index
 * to a source row and checks it against the current count.
 */
#include "gui/src/lists/list_table.h"

#include "widgets/src/picture_icon.h"
#include "widgets/src/table_view.h"

#include <QAbstractProxyModel>
#include <QBrush>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>

#include <optional>

namespace morvek::gui::list_table {
namespace {

// The entry a row of the table stands for, through the proxy it shows, if it is still there.
std::optional<std::size_t> entry_of(const widgets::table_view* table, const std::function<std::size_t()>& count,
                                    const QModelIndex& index)
{
    // An invalid index, such as the current index when no row is current, maps to no entry.
    if (!index.isValid()) return std::nullopt;
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(table->model());
    // Only an index of the proxy is mapped; an index that already belongs to the source model is
    // used as it is.
    const QModelIndex source = proxy != nullptr && index.model() == proxy ? proxy->mapToSource(index) : index;
    // With count 3, source row 3 gives nothing, so an action never indexes past the end of a list
    // that shrank after the table was filled.
    if (source.row() < 0 || static_cast<std::size_t>(source.row()) >= count()) return std::nullopt;
    return static_cast<std::size_t>(source.row());
}

} // namespace

// One whole row is selected at a time, cells cannot be edited, the row-number header is hidden,
// and Tab leaves the table instead of moving between its cells.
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
    // Starts with no rows and one column for each header name; fill adds the rows.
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
    // The proxy gets its source before the view gets the proxy, so the view never shows a proxy
    // that has no source.
    proxy->setSourceModel(model);
    table->setModel(proxy);
}

// An item that is both GM and online ends up bold and italic, and dark red, because the second
// colour replaces the first.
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
    // Only ItemIsEnabled is cleared; the item's other flags stay.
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
    // An empty model of the same columns stands in while the rows are made: without columns the
    // header would drop its sections, and with them how each column is sized.
    QStandardItemModel stand_in(0, model->columnCount());
    proxy->setSourceModel(&stand_in);
    // Clearing first drops every old item; then count empty rows are made for setItem to fill. A
    // count of 0 leaves the model empty.
    model->setRowCount(0);
    model->setRowCount(count);
    for (int index = 0; index < count; ++index) {
        const auto [items, disabled] = row_at(index);
        if (disabled) disable_row(items);
        for (int column = 0; column < items.size(); ++column) model->setItem(index, column, items.at(column));
    }
    // Puts the real model back behind the proxy, which keeps its own sort and filter settings
    // across the swap.
    proxy->setSourceModel(model);
}

void lay_out_header_anew(widgets::table_view* table)
{
    auto* header = table->horizontalHeader();
    header->hide();
    table->update();
    header->show();
}

// The bar's widgets are parentless until the layout below takes them in.
buttons make_buttons(QPushButton* leading)
{
    const QIcon& external = widgets::picture_icon(QStringLiteral(":/ExternalLink"));
    buttons made{new QWidget(), new QPushButton(QStringLiteral("Refresh")),
                 new QPushButton(external, QStringLiteral("Show in CP")),
                 new QPushButton(widgets::picture_icon(QStringLiteral(":/RunClient")), QStringLiteral("Play"))};
    // Refresh starts hidden and disabled, and nothing here shows or wires it.
    made.refresh->setEnabled(false);
    made.refresh->hide();
    made.show_cp->setEnabled(false);
    // Both stay disabled until wire's selection handler finds a usable row.
    made.play->setEnabled(false);

    auto* layout = new QHBoxLayout(made.bar);
    layout->setContentsMargins(0, 0, 0, 0);
    // The leading button gets stretch 1; Refresh, the gap after it, Show in CP and Play get 3
    // each.
    if (leading != nullptr) layout->addWidget(leading, 1);
    layout->addWidget(made.refresh, 3);
    layout->addStretch(3);
    layout->addWidget(made.show_cp, 3);
    layout->addWidget(made.play, 3);
    return made;
}

void wire(widgets::table_view* table, const buttons& buttons, QObject* receiver, entry_actions actions)
{
    // Captures its own copy of count, so the lambda outlives the actions struct passed in.
    const auto entry = [table, count = actions.count](const QModelIndex& index) {
        return entry_of(table, count, index);
    };
    // Double-click, Enter and the Play button all go through this one lambda, so each of them is
    // checked against the current count.
    const auto play = [entry, play = actions.play](const QModelIndex& index) {
        if (const auto at = entry(index)) play(*at);
    };
    QObject::connect(table, &QAbstractItemView::doubleClicked, receiver, play);
    QObject::connect(table, &widgets::table_view::return_pressed, receiver, play);
    QObject::connect(buttons.play, &QPushButton::clicked, receiver, [table, play] { play(table->currentIndex()); });
    QObject::connect(buttons.show_cp, &QPushButton::clicked, receiver, [table, entry, show = actions.show_cp] {
        if (const auto at = entry(table->currentIndex())) show(*at);
    });
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, receiver,
                     [entry, buttons](const QItemSelection& selected) {
                         const auto indexes = selected.indexes();
                         // Only the first selected index is checked; with whole-row single
                         // selection, every index in it belongs to the same row. When the
                         // selection is cleared, both buttons are disabled.
                         const bool usable = !indexes.isEmpty() && entry(indexes.first()).has_value();
                         buttons.play->setEnabled(usable);
                         buttons.show_cp->setEnabled(usable);
                     });
}

} // namespace morvek::gui::list_table
