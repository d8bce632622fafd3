/*
 * Covers the character panel in two parts. The first feeds filter strings to
 * parse_character_filter and compares the column, text and case sensitivity it returns. The second
 * builds the panel on an account list holding three accounts (aid 1 "alpha", 2 "gmtool", 3
 * "beta"), publishes characters through updated_characters, and reads rows back from the table's
 * model. Those rows follow the current sort and filter, and the fixture records each aid sent for
 * play and each cid sent to the control panel. Keyboard tests call show_active first, because
 * focus and shortcuts work only in an active window.
 */
#include "gui/src/lists/character_filter.h"
#include "gui/src/lists/character_list_widget.h"

#include "core/src/account/account_list.h"
#include "core/src/config/context.h"
#include "support/temp_context.h"
#include "support/wait_bounds.h"
#include "widgets/src/table_view.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using morvek::core::account_list;
using morvek::gui::character_filter;
using morvek::gui::character_list_widget;

// ---- filter syntax ------------------------------------------------------------------------

struct parse_case {
    const char* name;
    const char* text;
    // Compared with operator== as {column, text, case}. Column 0 is the name, 1 the class and 3
    // the account, as the header test below names them.
    character_filter expected;
};

class filter_parsing : public ::testing::TestWithParam<parse_case> {};

TEST_P(filter_parsing, picks_column_text_and_case)
{
    const auto& row = GetParam();
    EXPECT_EQ(morvek::gui::parse_character_filter(QString::fromUtf8(row.text)), row.expected);
}

// The key is the text before the first '#', with blanks around it trimmed, and it must match
// exactly. "job" picks column 1, "cs" the name with case, and "ga" the account; anything else,
// even "Job", searches the whole text in the name column. After the mark a leading blank is
// dropped, but blanks inside or at the end stay, so "job# lord guardian " keeps its trailing
// blank.
INSTANTIATE_TEST_SUITE_P(
    character_filter, filter_parsing,
    ::testing::Values(
        parse_case{"plain_name", "Ab", {0, "Ab", Qt::CaseInsensitive}},
        parse_case{"job", "job#guardian", {1, "guardian", Qt::CaseInsensitive}},
        parse_case{"case_sensitive_name", "cs#Ab", {0, "Ab", Qt::CaseSensitive}},
        parse_case{"account", "ga#acc", {3, "acc", Qt::CaseInsensitive}},
        parse_case{"account_without_text", "ga#", {3, "", Qt::CaseInsensitive}},
        parse_case{"blank_after_the_mark_is_dropped", "ga# gm", {3, "gm", Qt::CaseInsensitive}},
        parse_case{"blanks_inside_stay", "job# lord guardian ", {1, "lord guardian ",
                                                                 Qt::CaseInsensitive}},
        parse_case{"key_with_blanks", " job #sorc", {1, "sorc", Qt::CaseInsensitive}},
        parse_case{"key_is_exact", "Job#guardian", {0, "Job#guardian", Qt::CaseInsensitive}},
        parse_case{"unknown_key", "x#y", {0, "x#y", Qt::CaseInsensitive}},
        parse_case{"first_mark_decides", "ga#a#b", {3, "a#b", Qt::CaseInsensitive}},
        parse_case{"empty", "", {0, "", Qt::CaseInsensitive}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the panel ----------------------------------------------------------------------------

struct character {
    // Fields in the order publish passes them to add_character. sex defaults to 'M' and state to
    // 0, which leaves the row selectable.
    int aid;
    int cid;
    const char* name;
    int blevel;
    int jlevel;
    int job;
    char sex = 'M';
    int state = 0;
};

class character_list_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = temp.context()->account_list();
        // Three accounts give character aids 1 to 3 an account name. aid 2 is "gmtool", a level-99
        // account, which is what the "ga# gm" filter finds.
        ASSERT_TRUE(list->add_account(1, "alpha", 0, 0, 2, 'M', false));
        ASSERT_TRUE(list->add_account(2, "gmtool", 99, 0, 2, 'F', false));
        ASSERT_TRUE(list->add_account(3, "beta", 0, 0, 2, 'M', false));
        panel = std::make_unique<character_list_widget>(temp.context());
        // Characters reach the panel only through this connection, that is, on publish_characters.
        QObject::connect(list, &account_list::updated_characters, panel.get(),
                         &character_list_widget::set_characters);
        QObject::connect(panel.get(), &character_list_widget::do_play_id,
                         [this](int aid) { played.push_back(aid); });
        QObject::connect(panel.get(), &character_list_widget::do_show_character_cp,
                         [this](int cid) { shown.push_back(cid); });
        table = panel->findChild<morvek::widgets::table_view*>();
        // The panel is expected to hold a single line edit, the filter.
        filter = panel->findChild<QLineEdit*>();
        for (auto* button : panel->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Play")) play = button;
            if (button->text() == QStringLiteral("Show in CP")) show_cp = button;
        }
        ASSERT_TRUE(table && filter && play && show_cp);
    }

    void publish(const std::vector<character>& characters)
    {
        // Clearing first makes each publish replace the previous set rather than add to it.
        list->clear_characters();
        for (const auto& c : characters) {
            // Arguments that character does not carry are passed as 0 or false. An ASSERT here
            // returns only from publish, not from the calling test.
            ASSERT_TRUE(list->add_character(c.aid, c.cid, 0, c.name, c.blevel, c.jlevel, c.job, 0,
                                            0, 0, 0, c.sex, false, 0, c.state));
        }
        list->publish_characters();
    }

    // The filter example set: three guardians of three kinds, a sorcerer, and a name with '#'.
    void publish_examples()
    {
        // Levels rise from 50 to 90 in list order, so the default sort shows them reversed. Abc
        // and Mage belong to alpha, abc to gmtool, and Zed and x#y1 to beta.
        publish({{1, 101, "Abc", 50, 10, 7},
                 {2, 102, "abc", 60, 10, 4008},
                 {3, 103, "Zed", 70, 10, 4030},
                 {1, 104, "Mage", 80, 10, 9},
                 {3, 105, "x#y1", 90, 10, 1}});
    }

    void show_active()
    {
        panel->resize(600, 400);
        panel->show();
        panel->activateWindow();
        // The wait fails the test if the panel is not active within the bound, which would
        // otherwise leave focus and key checks meaningless.
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get(), morvek::test::must_happen_within_ms));
    }

    // Names of the rows as shown, top to bottom.
    std::vector<std::string> shown_names() const
    {
        // Reads column 0 through the view's model, so the order and count are those after sorting
        // and filtering.
        std::vector<std::string> names;
        const auto* model = table->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            names.push_back(model->index(row, 0).data().toString().toStdString());
        }
        return names;
    }

    void type_filter(const QString& text)
    {
        filter->setFocus();
        // Clearing first and typing key by key edits the field the way a user does, so the filter
        // reacts to each keystroke.
        filter->clear();
        QTest::keyClicks(filter, text);
    }

    int selected_row() const
    {
        const auto rows = table->selectionModel()->selectedRows();
        // Returns -1 when no row, or more than one row, is selected.
        return rows.size() == 1 ? rows.first().row() : -1;
    }

    morvek::test::temp_context temp;
    account_list* list = nullptr;
    std::unique_ptr<character_list_widget> panel;
    morvek::widgets::table_view* table = nullptr;
    QLineEdit* filter = nullptr;
    QPushButton* play = nullptr;
    QPushButton* show_cp = nullptr;
    std::vector<int> played;
    std::vector<int> shown;
};

using names = std::vector<std::string>;

TEST_F(character_list_test, fills_the_columns)
{
    // Healer has aid 2; Odd has aid 1 and state 3.
    publish({{2, 7, "Healer", 99, 70, 8, 'F'}, {1, 8, "Odd", 10, 5, 20, 'M', 3}});

    const auto* model = table->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Healer"));
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("Healer"));
    // Levels show as base/job, here "99/70". The account column shows the uid looked up by aid, so
    // aid 2 becomes "gmtool", with an icon.
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("99/70"));
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("gmtool"));
    EXPECT_FALSE(model->index(0, 3).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(model->index(0, 0).flags().testFlag(Qt::ItemIsEnabled));

    EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("Unknown Job"))
        << "job 20 exists for women only";
    // The state on Odd disables every column of its row.
    for (int column = 0; column < 4; ++column) {
        EXPECT_FALSE(model->index(1, column).flags().testFlag(Qt::ItemIsEnabled))
            << "a character with a state cannot be chosen";
    }
}

TEST_F(character_list_test, sorts_by_level_descending_base_level_first)
{
    // Base level decides first and job level breaks ties: 99/70, then 99/50, then 98/70. A job
    // level of 4000 on base 2 still sorts last.
    publish({{1, 1, "low", 98, 70, 1}, {1, 2, "mid", 99, 50, 1}, {1, 3, "top", 99, 70, 1},
             {1, 4, "high_job_level", 2, 4000, 1}});
    EXPECT_EQ(shown_names(), (names{"top", "mid", "low", "high_job_level"}));
}

TEST_F(character_list_test, sorts_the_class_by_job_id)
{
    publish({{1, 1, "pugilist", 1, 1, 4046}, {1, 2, "sorcerer", 1, 1, 9}, {1, 3, "mystic", 1, 1, 2}});
    // The class column sorts by job number: 2, 9, then 4046.
    table->sortByColumn(morvek::gui::character_column_class, Qt::AscendingOrder);
    // By name it would be Mystic, Pugilist, Sorcerer.
    EXPECT_EQ(shown_names(), (names{"mystic", "sorcerer", "pugilist"}));
}

TEST_F(character_list_test, sorts_names_regardless_of_case)
{
    publish({{1, 1, "charlie", 1, 1, 1}, {1, 2, "Bravo", 1, 1, 1}, {1, 3, "alpha", 1, 1, 1}});
    // Names compare without case, so "Bravo" lands between "alpha" and "charlie" instead of before
    // both.
    table->sortByColumn(morvek::gui::character_column_name, Qt::AscendingOrder);
    EXPECT_EQ(shown_names(), (names{"alpha", "Bravo", "charlie"}));
}

struct filter_case {
    const char* name;
    const char* text;
    std::vector<std::string> shown;
};

class character_list_filter : public character_list_test,
                              public ::testing::WithParamInterface<filter_case> {};

TEST_P(character_list_filter, shows_the_matching_characters)
{
    const auto& row = GetParam();
    publish_examples();
    // For example, "ga#ET" matches accounts containing "et" in any case, which is only "beta",
    // giving Zed and x#y1. "x#y" has an unknown key and so finds the name "x#y1". "Job#guardian"
    // searches names for that whole text and finds nothing.
    type_filter(QString::fromUtf8(row.text));
    EXPECT_EQ(shown_names(), row.shown);
}

// Shown by level, highest first: x#y1, Mage, Zed, abc, Abc.
INSTANTIATE_TEST_SUITE_P(
    character_list_widget, character_list_filter,
    ::testing::Values(filter_case{"job_name_in_any_rank", "job#guardian", {"Zed", "abc", "Abc"}},
                      filter_case{"case_sensitive_name", "cs#Ab", {"Abc"}},
                      filter_case{"plain_text_lower_case", "ab", {"abc", "Abc"}},
                      filter_case{"plain_text_upper_case", "AB", {"abc", "Abc"}},
                      filter_case{"every_account", "ga#", {"x#y1", "Mage", "Zed", "abc", "Abc"}},
                      filter_case{"account_after_a_blank", "ga# gm", {"abc"}},
                      filter_case{"account_part", "ga#ET", {"x#y1", "Zed"}},
                      filter_case{"unknown_key_searches_the_whole_text", "x#y", {"x#y1"}},
                      filter_case{"key_is_case_sensitive", "Job#guardian", {}},
                      filter_case{"empty", "", {"x#y1", "Mage", "Zed", "abc", "Abc"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(character_list_test, enter_in_the_filter_goes_to_the_first_row_and_keeps_the_filter)
{
    publish_examples();
    show_active();
    type_filter(QStringLiteral("job#guardian"));

    // Return in the filter moves focus to the table and selects its first visible row, Zed here,
    // while the filter text and its three rows stay.
    QTest::keyClick(filter, Qt::Key_Return);

    EXPECT_EQ(QApplication::focusWidget(), table);
    EXPECT_EQ(selected_row(), 0);
    EXPECT_EQ(filter->text(), QStringLiteral("job#guardian"));
    EXPECT_EQ(table->model()->rowCount(), 3);
}

TEST_F(character_list_test, escape_in_the_filter_lifts_it_and_goes_to_the_list)
{
    publish_examples();
    show_active();
    type_filter(QStringLiteral("cs#Ab"));
    ASSERT_EQ(table->model()->rowCount(), 1);

    // Escape clears the text, which brings back all five rows, then moves focus to the table with
    // row 0 selected.
    QTest::keyClick(filter, Qt::Key_Escape);

    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_EQ(table->model()->rowCount(), 5);
    EXPECT_EQ(QApplication::focusWidget(), table);
    EXPECT_EQ(selected_row(), 0);
}

TEST_F(character_list_test, escape_in_an_empty_filter_still_goes_to_the_list)
{
    publish_examples();
    show_active();
    filter->setFocus();

    // Even with nothing to clear, Escape still moves focus to the table and selects row 0.
    QTest::keyClick(filter, Qt::Key_Escape);

    EXPECT_EQ(QApplication::focusWidget(), table);
    EXPECT_EQ(selected_row(), 0);
}

TEST_F(character_list_test, escape_in_the_table_leaves_filter_and_selection_alone)
{
    publish_examples();
    show_active();
    type_filter(QStringLiteral("ab"));
    table->setFocus();
    table->selectRow(1);

    // Escape has a meaning only in the filter; in the table it changes nothing.
    QTest::keyClick(table, Qt::Key_Escape);

    EXPECT_EQ(filter->text(), QStringLiteral("ab"));
    EXPECT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(selected_row(), 1);
    EXPECT_EQ(QApplication::focusWidget(), table);
}

TEST_F(character_list_test, control_f_focuses_the_filter_with_its_text_selected)
{
    publish_examples();
    show_active();
    type_filter(QStringLiteral("ab"));
    table->setFocus();

    // The shortcut needs Ctrl alone; adding Shift must not trigger it.
    QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), table) << "Ctrl+Shift+F is another key";

    QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), filter);
    // The filter's text is fully selected, so typing replaces it.
    EXPECT_EQ(filter->selectedText(), QStringLiteral("ab"));
}

TEST_F(character_list_test, focus_filter_selects_the_text)
{
    show_active();
    type_filter(QStringLiteral("Mage"));
    table->setFocus();

    // focus_filter selects the text just as Ctrl+F does, even with no characters published.
    panel->focus_filter();

    EXPECT_EQ(QApplication::focusWidget(), filter);
    EXPECT_EQ(filter->selectedText(), QStringLiteral("Mage"));
}

TEST_F(character_list_test, filter_and_sort_survive_new_data)
{
    publish_examples();
    // The class sort (descending) and the guardian filter are both set before the new data
    // arrives.
    table->sortByColumn(morvek::gui::character_column_class, Qt::DescendingOrder);
    type_filter(QStringLiteral("job#guardian"));
    ASSERT_EQ(shown_names(), (names{"Zed", "abc", "Abc"}));

    // In the new set, Nope (job 9) does not match the guardian filter. The rest show by job number
    // descending: Carl 4030, Yuri 4008, Anna 7.
    publish({{1, 201, "Anna", 1, 1, 7}, {3, 202, "Yuri", 1, 1, 4008}, {1, 203, "Nope", 1, 1, 9},
             {2, 204, "Carl", 1, 1, 4030}});

    EXPECT_EQ(shown_names(), (names{"Carl", "Yuri", "Anna"}));
    EXPECT_EQ(filter->text(), QStringLiteral("job#guardian"));
    // The column sizing modes must also survive the refill.
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(morvek::gui::character_column_name), QHeaderView::Stretch)
        << "the name takes the room";
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(morvek::gui::character_column_level),
              QHeaderView::ResizeToContents);
}

// A long reply is filled in one go: the sorted list sees the whole fill as one change, not one
// sort for every cell set (which made thousands of characters take minutes).
TEST_F(character_list_test, a_long_list_is_filled_with_one_sort)
{
    constexpr int count = 1200;
    list->clear_characters();
    for (int cid = 1; cid <= count; ++cid) {
        const std::string name = "hero" + std::to_string(cid);
        // aid 1 + cid % 3 spreads characters over all three accounts, and base level 1 + cid % 99
        // runs from 1 to 99: cid 98 gives 99 and cid 99 gives 1.
        ASSERT_TRUE(list->add_character(1 + cid % 3, cid, 0, name, 1 + cid % 99, 1, 1, 0, 0, 0, 0, 'M',
                                        false, 0, 0));
    }
    // Characters are added before the window is shown and the spies attached, so only
    // publish_characters below is counted.
    show_active();
    const auto* model = table->model();
    QSignalSpy sorted(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);

    list->publish_characters();

    // At most one layout change, at most one insertion and no dataChanged mean the sorted list saw
    // the fill as one batch.
    EXPECT_LE(sorted.size(), 1);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_LE(inserted.size(), 1);
    ASSERT_EQ(model->rowCount(), count);
    // The default sort is level descending, so the first row has base 99 and the last base 1, all
    // with job level 1.
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("99/1")) << "still sorted by level";
    EXPECT_EQ(model->index(count - 1, 2).data().toString(), QStringLiteral("1/1"));
}

TEST_F(character_list_test, play_and_show_in_cp_follow_the_row_through_a_reversed_sort)
{
    // Source order: first, second, third; shown by level ascending: third, first, second.
    publish({{2, 301, "first", 50, 1, 1}, {3, 302, "second", 60, 1, 1}, {1, 303, "third", 40, 1, 1}});
    show_active();
    // Sorting moves only the rows in the view, so the panel must map the selected view row back to
    // its own character.
    table->sortByColumn(morvek::gui::character_column_level, Qt::AscendingOrder);
    ASSERT_EQ(shown_names(), (names{"third", "first", "second"}));
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(show_cp->isEnabled());

    table->selectRow(0);
    EXPECT_TRUE(play->isEnabled());
    EXPECT_TRUE(show_cp->isEnabled());
    QTest::mouseClick(play, Qt::LeftButton);
    QTest::mouseClick(show_cp, Qt::LeftButton);
    // Row 0 in the view is third, whose account is aid 1 and whose cid is 303.
    EXPECT_EQ(played, std::vector<int>{1}) << "the aid of the character's game account";
    EXPECT_EQ(shown, std::vector<int>{303}) << "the character's own cid";

    table->setFocus();
    // Row 2 in the view is second, whose account is aid 3, so Return adds 3.
    table->selectRow(2);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(played, (std::vector<int>{1, 3}));
}

TEST_F(character_list_test, rows_beyond_the_current_characters_are_ignored)
{
    publish_examples();
    show_active();
    // The account list has since lost its characters, the table not yet.
    list->clear_characters();
    // A character the panel shows while the account list holds none. Fields not set here keep
    // their defaults.
    account_list::CharacterData stale;
    stale.aid = 1;
    stale.cid = 101;
    stale.name = "stale";
    panel->set_characters({stale});
    table->selectRow(0);

    // With the list empty, row 0 has no character behind it, so Play stays disabled. Neither
    // button click nor Return emits anything.
    EXPECT_FALSE(play->isEnabled());
    QTest::mouseClick(play, Qt::LeftButton);
    QTest::mouseClick(show_cp, Qt::LeftButton);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_TRUE(played.empty());
    EXPECT_TRUE(shown.empty());
}

TEST_F(character_list_test, header_placeholder_and_initial_sort)
{
    const auto* model = table->model();
    ASSERT_EQ(model->columnCount(), 4);
    const QStringList expected{QStringLiteral("Character"), QStringLiteral("Class"),
                               QStringLiteral("Level"), QStringLiteral("Account")};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), expected.at(column));
    }
    // The initial sort is column 2, level, descending. That is why published characters come out
    // highest first without any sortByColumn call.
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Only the opening sentence of the placeholder is pinned.
    EXPECT_TRUE(table->placeholder_text().startsWith(
        QStringLiteral("You don't have any game characters yet.")));
    EXPECT_EQ(panel->title(), QStringLiteral("Character List"));
}

} // namespace
