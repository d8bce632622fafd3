// How often the style dresses the panels that the window takes over: a panel that wears a style
// sheet is styled anew, whole, each time it moves to another parent, which for the panels of the
// home page costs the start milliseconds a move. The style is the application's own, set for this
// process alone, so these cases live in a test program of their own.

#include "gui/src/main_window.h"
#include "support/temp_context.h"
#include "widgets/src/tab_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <unordered_map>

namespace {

using namespace morvek;

// The application's style, counting the widgets it is asked to dress; a style sheet hands every
// widget it styles on to this style.
class polish_count_style : public QProxyStyle {
public:
    polish_count_style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void polish(QWidget* widget) override
    {
        ++count;
        QProxyStyle::polish(widget);
    }
    using QProxyStyle::polish;

    int count = 0;
};

// A panel as the program builds them: a box with its style sheet, holding a few controls.
std::unique_ptr<widgets::tab_widget> styled_panel()
{
    auto panel = std::make_unique<widgets::tab_widget>(Qt::AlignTop);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (const char* text : {"first", "second", "third"}) layout->addWidget(new QCheckBox(text));
    panel->tabs()->addTab(page, "page");
    return panel;
}

// The style passes that one move of a fresh panel to a plain parent costs: what the window's
// taking over each panel may cost, no more.
int one_move()
{
    auto* style = static_cast<polish_count_style*>(QApplication::style());
    auto panel = styled_panel();
    QWidget parent;
    style->count = 0;
    (new QVBoxLayout(&parent))->addWidget(panel.get());
    const int moved = style->count;
    panel->setParent(nullptr);
    return moved;
}

TEST(main_window_polish, each_panel_of_the_home_page_is_styled_as_for_one_move)
{
    auto* style = new polish_count_style;
    QApplication::setStyle(style);
    const int per_panel = one_move();
    ASSERT_GT(per_panel, 0);

    test::temp_context context;
    auto account = styled_panel();
    auto list = styled_panel();
    auto tools = styled_panel();
    auto tabs = styled_panel();
    std::unordered_map<gui::page_id, std::unique_ptr<QWidget>> pages;
    pages[gui::main_window::update_progress_page] = std::make_unique<QLabel>("update progress");
    style->count = 0;
    const gui::main_window window(context.context(), std::move(account), std::move(list), std::move(tools),
                                  std::move(tabs), std::move(pages));
    // The window's own widgets are styled too, when their turn comes; what is counted here beyond
    // the four moves is theirs, far fewer than a fifth move of every panel would cost.
    EXPECT_LT(style->count, 5 * per_panel);
    EXPECT_GE(style->count, 4 * per_panel);
}

} // namespace
