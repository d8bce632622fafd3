/*
 * Checks the small builders the settings pages are assembled from: rich-text tooltips, the
 * paragraph helper they share, the row wrapper, the marker icon, the separator lines and the tab
 * page. The tooltip table pins exact HTML, so any change to tags, newlines or escaping fails one
 * named row. The widget tests follow Qt parenting: a returned wrapper or page holds the controls
 * given to it, so deleting it frees them.
 */
#include "gui/src/settings/settings_builders.h"

#include "widgets/src/widget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSpacerItem>

#include <gtest/gtest.h>

namespace {

using namespace morvek::gui;

// One tooltip case; its name becomes the gtest suffix through the lambda at the end of the
// instantiation, so it must be unique and use only letters, digits and underscores.
struct tooltip_row {
    const char* name;
    QString title;
    QStringList paragraphs;
    QStringList commands;
    QString expected;
};

class settings_tooltips : public ::testing::TestWithParam<tooltip_row> {};

TEST_P(settings_tooltips, are_escaped_rich_text)
{
    const auto& row = GetParam();
    // An empty command list picks the plain builder, so make_command_tooltip is only run here with
    // at least one command.
    const QString tip = row.commands.isEmpty()
                            ? make_tooltip(row.title, row.paragraphs)
                            : make_command_tooltip(row.title, row.paragraphs, row.commands);
    EXPECT_EQ(tip.toStdString(), row.expected.toStdString());
}

// The title goes in h4 and each paragraph on its own "\n<p>…</p>" line. The commands form one last
// line after "[&gt;_]: ", each in code and joined by " or ". Quotes, angle brackets and ampersands
// are escaped everywhere, but apostrophes stay as typed, as in "doesn't".
INSTANTIATE_TEST_SUITE_P(
    table, settings_tooltips,
    ::testing::Values(
        tooltip_row{"title_alone", "Title", {}, {}, "<h4>Title</h4>"},
        tooltip_row{"paragraphs_in_order",
                    "T",
                    {"one", "two"},
                    {},
                    "<h4>T</h4>\n<p>one</p>\n<p>two</p>"},
        tooltip_row{"escaped_quote_in_the_title",
                    "Show the \"Miss\" animation when an attack doesn't connect",
                    {},
                    {"/miss"},
                    "<h4>Show the &quot;Miss&quot; animation when an attack doesn't connect</h4>"
                    "\n<p>[&gt;_]: <code>/miss</code></p>"},
        tooltip_row{"command_with_angle_brackets",
                    "Control the BGM volume",
                    {},
                    {"/bv <num>"},
                    "<h4>Control the BGM volume</h4>\n<p>[&gt;_]: <code>/bv &lt;num&gt;</code></p>"},
        tooltip_row{"commands_joined_with_or",
                    "Keep guild and public chat messages from being displayed in the chat window",
                    {"This is largely superseded by the advanced filters in the chat window."},
                    {"/notalkmsg2", "/nm2"},
                    "<h4>Keep guild and public chat messages from being displayed in the chat "
                    "window</h4>\n<p>This is largely superseded by the advanced filters in the "
                    "chat window.</p>\n<p>[&gt;_]: <code>/notalkmsg2</code> or "
                    "<code>/nm2</code></p>"},
        tooltip_row{"ampersand_and_brackets_in_a_paragraph",
                    "A & B",
                    {"[Ctrl] + <click> & more"},
                    {},
                    "<h4>A &amp; B</h4>\n<p>[Ctrl] + &lt;click&gt; &amp; more</p>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(settings_html_paragraphs, is_empty_for_no_paragraph)
{
    // No paragraphs give an empty string, not a bare newline, and each paragraph brings its own
    // leading newline, so the result can follow the title directly.
    EXPECT_TRUE(html_paragraphs({}).isEmpty());
    EXPECT_EQ(html_paragraphs({"a<b"}), QStringLiteral("\n<p>a&lt;b</p>"));
}

TEST(settings_make_row, returns_a_single_control_itself_and_wraps_otherwise)
{
    auto* alone = new QCheckBox(QStringLiteral("alone"));
    // With one control and no stretch, the control itself comes back, so nothing else owns it and
    // it is deleted by hand.
    EXPECT_EQ(make_row({alone}, false), alone);
    delete alone;

    auto* stretched = new QCheckBox(QStringLiteral("stretched"));
    // The wrapper takes the control into its layout, so the unique_ptr frees stretched along with
    // it.
    std::unique_ptr<QWidget> wrapped(make_row({stretched}, true));
    ASSERT_NE(wrapped.get(), stretched);
    auto* layout = qobject_cast<QHBoxLayout*>(wrapped->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    ASSERT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(0)->widget(), stretched);
    EXPECT_NE(layout->itemAt(1)->spacerItem(), nullptr) << "a stretch keeps the row to the left";

    auto* first = new QCheckBox;
    auto* second = new QCheckBox;
    // Two controls are always wrapped, in the order given, and without stretch no spacer follows
    // them.
    std::unique_ptr<QWidget> pair(make_row({first, second}, false));
    ASSERT_EQ(pair->layout()->count(), 2);
    EXPECT_EQ(pair->layout()->itemAt(0)->widget(), first);
    EXPECT_EQ(pair->layout()->itemAt(1)->widget(), second);
}

TEST(settings_markers, explain_themselves_and_lines_are_sunken)
{
    std::unique_ptr<QLabel> marker(make_no_game_setting_icon());
    EXPECT_EQ(marker->text(), QStringLiteral("<html><img src=':/NoGameSetting'></html>"));
    EXPECT_EQ(marker->toolTip(),
              QStringLiteral("This setting cannot be edited within the game client."));

    std::unique_ptr<QFrame> hline(make_hline());
    EXPECT_EQ(hline->frameShape(), QFrame::HLine);
    EXPECT_EQ(hline->frameShadow(), QFrame::Sunken);
    std::unique_ptr<QFrame> vline(make_vline());
    EXPECT_EQ(vline->frameShape(), QFrame::VLine);
    EXPECT_EQ(vline->frameShadow(), QFrame::Sunken);
}

TEST(settings_make_tab_page, titles_the_page_and_parents_it)
{
    QWidget parent;
    auto* content = new QWidget;
    // The content is handed over as a unique_ptr and must end up inside the page, which hangs
    // under parent.
    auto page = make_tab_page(QStringLiteral("Sound"), std::unique_ptr<QWidget>(content), &parent);
    EXPECT_EQ(page->title(), QStringLiteral("Sound"));
    EXPECT_EQ(page->parentWidget(), &parent);
    EXPECT_TRUE(page->isAncestorOf(content));
}

} // namespace
