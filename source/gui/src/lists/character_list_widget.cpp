/*
 * Shows the characters in a sortable, filterable four-column table. A QSortFilterProxyModel sits
 * between the model and the view: each cell carries a value under sort_role to sort by, while
 * filtering matches the displayed text. The filter field's text is parsed by
 * parse_character_filter into a column, a substring and a case mode, and then applied to the
 * proxy. The list_table helpers rebuild the rows, map the selected view row back to a source row,
 * and turn Play or Show in CP into a signal that carries the character's aid or cid.
 */
#include "gui/src/lists/character_list_widget.h"

#include "core/src/config/context.h"
#include "gui/src/lists/character_filter.h"
#include "gui/src/lists/job_name.h"
#include "gui/src/lists/list_table.h"
#include "utils/src/text.h"
#include "widgets/src/gender_icon.h"
#include "widgets/src/table_view.h"

#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cstdint>

namespace morvek::gui {
namespace {

// The view shows the text while the proxy sorts on the key, so "99/70" sorts by number and not as
// a string.
QStandardItem* sorted_item(const QString& text, const QVariant& key)
{
    auto* item = new QStandardItem(text);
    item->setData(key, character_list_widget::sort_role);
    return item;
}

// Base level first, job level second. The job level keeps to its 16 bits so that it can never
// outweigh the base level.
unsigned int level_key(std::int32_t base_level, std::int32_t job_level)
{
    // Example: base 99, job 70 gives 99<<16 | 70 = 6488134. Base 98, job 255 gives 6422783, which
    // is smaller, so the base level always decides first.
    return (static_cast<unsigned int>(base_level) << 16)
           | (static_cast<unsigned int>(job_level) & 0xFFFFu);
}

} // namespace

character_list_widget::character_list_widget(std::shared_ptr<core::context> context,
                                             QWidget* parent)
    : widgets::widget(QStringLiteral("Character List"), {}, {}, parent)
    , context_(std::move(context))
{
    filter_ = new QLineEdit();
    filter_->setPlaceholderText(QStringLiteral("Filter list... [Ctrl-F] - hover for tips"));
    filter_->setClearButtonEnabled(true);
    filter_->setToolTip(QStringLiteral(
        "<p><strong>Character search</strong>: Type part of the character name to filter the "
        "list disregarding upper and lower case.</p>\n<p><strong>Case-sensitive character "
        "search</strong>: Start the search with <tt>cs#</tt> to filter the character list in a "
        "case-sensitive manner.</p>\n<p><strong>Job name search</strong>: Start the search with "
        "<tt>job#</tt> to filter the list by job name.</p>\n<p><strong>Account search</strong>: "
        "Start the search with <tt>ga#</tt> to filter the list by game account name.</p>\n"
        "<p><strong>Hotkeys</strong>: Press Ctrl-F to select the search box, Enter to go back to "
        "the character list, Esc to clear the filter and go back to the character list.</p>"));
    inner_layout()->addWidget(filter_);

    table_ = new widgets::table_view();
    list_table::set_up(table_);
    table_->set_placeholder_text(QStringLiteral(
        "You don't have any game characters yet.\nTo create one, select a Game Account."));
    model_ = list_table::make_model({QStringLiteral("Character"), QStringLiteral("Class"),
                                     QStringLiteral("Level"), QStringLiteral("Account")},
                                    this);
    // The filter uses the proxy's default display role, so "job#" matches the shown job name,
    // while the Class column sorts by job id.
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSortRole(sort_role);
    // Names and accounts are ordered as a reader expects, "alpha" before "Bravo".
    proxy_->setSortCaseSensitivity(Qt::CaseInsensitive);
    list_table::attach(table_, proxy_, model_);

    auto* header = table_->horizontalHeader();
    header->setSectionResizeMode(character_column_name, QHeaderView::Stretch);
    header->setSectionResizeMode(character_column_class, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(character_column_level, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(character_column_account, QHeaderView::ResizeToContents);
    // Sorting must be enabled before sortByColumn. The first order puts the highest base level at
    // the top.
    table_->setSortingEnabled(true);
    table_->sortByColumn(character_column_level, Qt::DescendingOrder);
    inner_layout()->addWidget(table_);

    // No leading button here, so the bar starts with the hidden Refresh button.
    const auto buttons = list_table::make_buttons();
    refresh_ = buttons.refresh;
    inner_layout()->addWidget(buttons.bar);

    const auto characters = [this]() -> const auto& { return context_->account_list()->characters(); };
    list_table::wire(table_, buttons, this,
                     {.count = [characters] { return characters().size(); },
                      .play = [this, characters](std::size_t index) { Q_EMIT do_play_id(characters()[index].aid); },
                      .show_cp = [this, characters](std::size_t index) {
                          Q_EMIT do_show_character_cp(characters()[index].cid);
                      }});
    // textEdited fires only on the user's own edits, not on clear() or setText(), which is why the
    // Escape handler emits it by hand.
    connect(filter_, &QLineEdit::textEdited, this, &character_list_widget::apply_filter);
    connect(filter_, &QLineEdit::returnPressed, this, &character_list_widget::return_to_list);
}

void character_list_widget::set_characters(
    const std::vector<core::account_list::CharacterData>& characters)
{
    list_table::fill(table_, model_, static_cast<int>(characters.size()), [&characters](int row) {
        const auto& entry = characters[static_cast<std::size_t>(row)];
        const QString name = utils::to_qstring(entry.name);
        const QString account_name = utils::to_qstring(entry.account);

        auto* name_item = sorted_item(name, name);
        // The Class column sorts by job id, so "Fighter" (1) comes before "Guardian" (7), and that
        // comes before any 4000-range job.
        auto* class_item = sorted_item(utils::to_qstring(job_name(entry.job, entry.sex)), entry.job);
        // For example, base 99 and job 70 show as "99/70".
        auto* level_item = sorted_item(
            QStringLiteral("%1/%2").arg(entry.blevel).arg(entry.jlevel),
            level_key(entry.blevel, entry.jlevel));
        auto* account_item = sorted_item(account_name, account_name);
        account_item->setIcon(widgets::gender_icon(entry.sex));
        list_table::style_account(account_item, entry.gmlevel > 0, entry.online);
        // Rows whose state is non-zero are built disabled.
        return list_table::row{{name_item, class_item, level_item, account_item}, entry.state != 0};
    });
}

void character_list_widget::focus_filter()
{
    filter_->setFocus(Qt::OtherFocusReason);
    filter_->selectAll();
}

void character_list_widget::refresh()
{
    list_table::lay_out_header_anew(table_);
    widgets::widget::refresh();
}

// Both keys need exactly those modifiers, so Ctrl+Shift+F does nothing here. The event is passed
// on to the base class either way.
void character_list_widget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F && event->modifiers() == Qt::ControlModifier) {
        focus_filter();
    } else if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier
               && filter_->hasFocus()) {
        // When the field is already empty, nothing is emitted, and only the focus moves back to
        // the list.
        if (!filter_->text().isEmpty()) {
            filter_->clear();
            // Goes through apply_filter, so the empty text resets the proxy to name filtering with
            // no filter.
            Q_EMIT filter_->textEdited(QString());
        }
        return_to_list();
    }
    widgets::widget::keyPressEvent(event);
}

void character_list_widget::apply_filter(const QString& text)
{
    // For example, "job# guard" becomes the Class column, "guard", case-insensitive.
    const auto filter = parse_character_filter(text);
    set_filter(filter.column, filter.text, filter.case_sensitivity);
}

void character_list_widget::set_filter(int column, const QString& text,
                                       Qt::CaseSensitivity case_sensitivity)
{
    proxy_->setFilterCaseSensitivity(case_sensitivity);
    // A fixed string is matched literally, so "a.b" finds only the text "a.b" and is not read as a
    // pattern.
    proxy_->setFilterFixedString(text);
    proxy_->setFilterKeyColumn(column);
}

// Row 0 is the top row in the proxy's sorted and filtered order. When the filter leaves no rows,
// only the focus moves.
void character_list_widget::return_to_list()
{
    table_->setFocus(Qt::OtherFocusReason);
    if (proxy_->rowCount() > 0) table_->selectRow(0);
}

} // namespace morvek::gui
