/*
 * Checks the game account panel against a real account list taken from a temporary context. The
 * fixture wires the list's updated_accounts to the panel's set_accounts, and the panel's
 * do_play_idx back to play_account_at. It records each played index, each uid passed to
 * do_run_game and each aid sent to the control panel. Tests add accounts, publish them, then read
 * the table's model, click and type into the view, and check which buttons are enabled and what
 * was recorded. One parameterised suite covers how level, state and online shape a row's text,
 * font, colour and enabled flag.
 */
#include "gui/src/lists/account_list_widget.h"

#include "core/src/account/account_list.h"
#include "core/src/config/context.h"
#include "support/temp_context.h"
#include "support/wait_bounds.h"
#include "widgets/src/table_view.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using morvek::core::account_list;
using morvek::gui::account_list_widget;

class account_list_widget_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        accounts = temp.context()->account_list();
        panel = std::make_unique<account_list_widget>(temp.context());
        // This connection is how publish_accounts reaches the table. The only other way rows get
        // in is a direct set_accounts call.
        QObject::connect(accounts, &account_list::updated_accounts, panel.get(),
                         &account_list_widget::set_accounts);
        // A play from the panel goes into the account list, which then emits do_run_game. So
        // started records only what the list itself turns into a game start.
        QObject::connect(panel.get(), &account_list_widget::do_play_idx, accounts,
                         &account_list::play_account_at);
        QObject::connect(panel.get(), &account_list_widget::do_play_idx,
                         [this](int index) { played_indexes.push_back(index); });
        QObject::connect(accounts, &account_list::do_run_game,
                         [this](std::string uid, int) { started.push_back(uid); });
        QObject::connect(panel.get(), &account_list_widget::do_show_account_cp,
                         [this](int aid) { shown.push_back(aid); });
        table = panel->findChild<morvek::widgets::table_view*>();
        ASSERT_NE(table, nullptr);
        // Buttons are found by their label. If a label changes, the pointer stays null and the
        // check below fails SetUp.
        for (auto* button : panel->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Play")) play = button;
            if (button->text() == QStringLiteral("Show in CP")) show_cp = button;
        }
        ASSERT_TRUE(play && show_cp);
    }

    void add(int aid, const char* uid, int level, int state, bool online = false)
    {
        // Every account gets a character count of 3 and sex 'F', which is why the row checks
        // expect "3" and "F". An ASSERT here returns only from this helper, so the calling test
        // carries on after a refused add.
        ASSERT_TRUE(accounts->add_account(aid, uid, level, state, 3, 'F', online));
    }

    void show()
    {
        // A fixed size gives the rows real geometry for visualRect. Waiting for exposure ensures
        // clicks reach a laid-out viewport.
        panel->resize(600, 400);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), morvek::test::must_happen_within_ms));
    }

    // A user's double-click: a click, then a press that the system reports as a double-click.
    void double_click(int row)
    {
        const QPoint at = centre_of_row(row);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        // The release closes the press left open by the double-click, so the view does not carry a
        // held button into the next event.
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    }

    QPoint centre_of_row(int row) const
    {
        // Column 1 is the account name, which stretches, so its centre lies inside the row at any
        // width.
        return table->visualRect(table->model()->index(row, 1)).center();
    }

    QVariant cell(int row, int column, int role = Qt::DisplayRole) const
    {
        // Reads what the view shows, through the table's own model.
        return table->model()->index(row, column).data(role);
    }

    morvek::test::temp_context temp;
    account_list* accounts = nullptr;
    std::unique_ptr<account_list_widget> panel;
    morvek::widgets::table_view* table = nullptr;
    QPushButton* play = nullptr;
    QPushButton* show_cp = nullptr;
    std::vector<int> played_indexes;
    std::vector<std::string> started;
    std::vector<int> shown;
};

// One account row: its input (level, state, online) and what the table must show for it.
struct row_case {
    const char* name;
    int level;
    int state;
    bool online;
    const char* state_text;
    // bold, italic and colour are checked on column 1 only; enabled is checked on all four
    // columns.
    bool bold;
    bool italic;
    QColor colour; // invalid: the table's own
    bool enabled;
};

class account_rows : public account_list_widget_test,
                     public ::testing::WithParamInterface<row_case> {};

TEST_P(account_rows, show_level_and_state)
{
    const auto& row = GetParam();
    // The aid and uid stay fixed; only level, state and online vary between cases.
    add(7, "player", row.level, row.state, row.online);
    accounts->publish_accounts();

    ASSERT_EQ(table->model()->rowCount(), 1);
    // Column 0 holds the sex letter plus an icon, and column 2 holds the character count set by
    // add.
    EXPECT_EQ(cell(0, 0).toString(), QStringLiteral("F"));
    EXPECT_FALSE(cell(0, 0, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(cell(0, 1).toString(), QStringLiteral("player"));
    EXPECT_EQ(cell(0, 2).toString(), QStringLiteral("3"));
    EXPECT_EQ(cell(0, 3).toString(), QString::fromUtf8(row.state_text));

    const auto font = cell(0, 1, Qt::FontRole).value<QFont>();
    EXPECT_EQ(font.weight() == QFont::Bold, row.bold);
    EXPECT_EQ(font.italic(), row.italic);
    const auto foreground = cell(0, 1, Qt::ForegroundRole);
    if (row.colour.isValid()) {
        EXPECT_EQ(foreground.value<QBrush>().color(), row.colour);
    } else {
        // When no colour is expected, the model must return an unset foreground rather than any
        // brush.
        EXPECT_FALSE(foreground.isValid());
    }
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(table->model()->index(0, column).flags().testFlag(Qt::ItemIsEnabled),
                  row.enabled)
            << "column " << column;
    }
}

// A level above 0 shows "GM:<level>" in bold yellow. Online adds italic and turns the colour dark
// red, even for a game master. Any state other than 0 replaces the text and disables the row:
// state 7 gives "Banned." yet keeps the game master's bold and yellow, and 17 has no text of its
// own, so it falls back to "Unknown Error.".
INSTANTIATE_TEST_SUITE_P(
    account_list_widget, account_rows,
    ::testing::Values(
        row_case{"player_may_play", 0, 0, false, "Ok", false, false, QColor(), true},
        row_case{"game_master", 99, 0, false, "GM:99", true, false, QColor(Qt::yellow), true},
        row_case{"online_player", 0, 0, true, "Ok", false, true, QColor(Qt::darkRed), true},
        row_case{"online_game_master", 1, 0, true, "GM:1", true, true, QColor(Qt::darkRed), true},
        row_case{"wrong_password", 0, 2, false, "Incorrect Password.", false, false, QColor(),
                 false},
        row_case{"banned_game_master", 5, 7, false, "Banned.", true, false, QColor(Qt::yellow),
                 false},
        row_case{"unknown_state", 0, 17, false, "Unknown Error.", false, false, QColor(), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(account_list_widget_test, double_click_plays_an_enabled_row_and_never_a_disabled_one)
{
    // Row 0 has state 2 and is therefore disabled; row 1 has state 0 and is enabled.
    add(1, "refused", 0, 2);
    add(2, "allowed", 0, 0);
    accounts->publish_accounts();
    show();

    double_click(0);
    EXPECT_TRUE(played_indexes.empty());
    EXPECT_TRUE(started.empty());
    // Double-clicking a disabled row neither selects it nor emits anything, so Play stays
    // disabled.
    EXPECT_FALSE(play->isEnabled()) << "a disabled row cannot be selected";

    double_click(1);
    // The emitted index is the row's place in the account list, here 1, and the list turns it into
    // a start for "allowed".
    EXPECT_EQ(played_indexes, std::vector<int>{1});
    EXPECT_EQ(started, std::vector<std::string>{"allowed"});
}

TEST_F(account_list_widget_test, buttons_follow_the_selection_and_act_on_it)
{
    add(11, "first", 0, 0);
    add(22, "second", 0, 0);
    accounts->publish_accounts();
    show();
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(show_cp->isEnabled());

    // A click on row 1 selects "second" (aid 22) and enables both buttons.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre_of_row(1));
    EXPECT_TRUE(play->isEnabled());
    EXPECT_TRUE(show_cp->isEnabled());

    QTest::mouseClick(show_cp, Qt::LeftButton);
    QTest::mouseClick(play, Qt::LeftButton);
    // Show in CP sends the account's aid, not the row index.
    EXPECT_EQ(shown, std::vector<int>{22});
    EXPECT_EQ(started, std::vector<std::string>{"second"});

    table->setFocus();
    // Return on the focused table plays the current row again, so "second" is recorded twice.
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(started, (std::vector<std::string>{"second", "second"}));

    // clear_accounts alone, with no publish, must empty the table.
    accounts->clear_accounts();
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_FALSE(play->isEnabled()) << "the selection went with its row";
}

// A long reply is filled in one go: the table sees the whole fill as one change, not a new
// layout for every cell set.
TEST_F(account_list_widget_test, a_long_list_is_filled_at_once)
{
    constexpr int count = 1000;
    // All 1000 accounts are added before the spies exist, so only the single publish below is
    // counted.
    for (int aid = 1; aid <= count; ++aid) add(aid, ("player" + std::to_string(aid)).c_str(), 0, 0);
    show();
    const auto* model = table->model();
    QSignalSpy laid_out(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);

    accounts->publish_accounts();

    // Filling in one go means at most one layout change, at most one insertion, and no per-cell
    // dataChanged.
    EXPECT_LE(laid_out.size(), 1);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_LE(inserted.size(), 1);
    ASSERT_EQ(model->rowCount(), count);
    EXPECT_EQ(cell(0, 1).toString(), QStringLiteral("player1"));
    // The last row is the last account added, so the table keeps the list's insertion order.
    EXPECT_EQ(cell(count - 1, 1).toString(), QStringLiteral("player1000")) << "in the list's order";
}

TEST_F(account_list_widget_test, columns_keep_their_sizing_through_a_fill)
{
    add(1, "player", 0, 0);
    show();
    // Two publishes in a row: the header modes must still hold after the second fill, not only the
    // first.
    accounts->publish_accounts();
    accounts->publish_accounts();

    const auto* header = table->horizontalHeader();
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::ResizeToContents);
    EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Stretch) << "the account name takes the room";
    EXPECT_EQ(header->sectionResizeMode(2), QHeaderView::ResizeToContents);
    EXPECT_EQ(header->sectionResizeMode(3), QHeaderView::ResizeToContents);
}

TEST_F(account_list_widget_test, rows_beyond_the_current_accounts_are_ignored)
{
    // The account list itself holds only aid 11.
    add(11, "only", 0, 0);
    // The table still shows a longer list than the account list now holds.
    panel->set_accounts(
        {{.aid = 11, .uid = "only"}, {.aid = 12, .uid = "gone"}, {.aid = 13, .uid = "gone too"}});
    show();

    // Row 2 has no account at that index in the list. Clicking it, double-clicking it, making it
    // current and pressing Show in CP must each do nothing.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre_of_row(2));
    EXPECT_FALSE(play->isEnabled());
    double_click(2);
    table->setCurrentIndex(table->model()->index(2, 0));
    QTest::mouseClick(show_cp, Qt::LeftButton);
    EXPECT_TRUE(played_indexes.empty());
    EXPECT_TRUE(shown.empty());
}

TEST_F(account_list_widget_test, header_and_placeholder)
{
    const auto* model = table->model();
    ASSERT_EQ(model->columnCount(), 4);
    const QStringList expected{QStringLiteral("Gender"), QStringLiteral("Account"),
                               QStringLiteral("Chars"), QStringLiteral("State")};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), expected.at(column));
    }
    // Header sections ignore clicks, so the user cannot re-sort the list.
    EXPECT_FALSE(table->horizontalHeader()->sectionsClickable()) << "the order is the list's";
    // Only the opening sentence of the placeholder is pinned.
    EXPECT_TRUE(table->placeholder_text().startsWith(
        QStringLiteral("You don't have any game accounts yet.")));
    EXPECT_EQ(panel->title(), QStringLiteral("Game Account List"));
}

TEST_F(account_list_widget_test, create_new_is_requested)
{
    int requests = 0;
    QObject::connect(panel.get(), &account_list_widget::do_create_game_account,
                     [&requests] { ++requests; });
    // The button is found by its label. If none matches, requests stays 0 and the check fails.
    for (auto* button : panel->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Create new")) QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(requests, 1);
}

} // namespace
