/*
 * Builds the settings page: the constructor adds the footer at once, while build_tabs adds the
 * four option tabs later and only once. The footer holds a legend row, the OK/Cancel/Apply buttons
 * and a hidden notice label. OK saves and then emits dismissed unless the save put up problem text
 * the user had not seen. Apply saves and stays, and Cancel emits dismissed without saving.
 * show_file_problems fills the notice from the configuration's file problems and hides it when
 * there are none.
 */
#include "gui/src/settings/settings_main_widget.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "gui/src/settings/screen_adapter_source.h"
#include "gui/src/settings/settings_builders.h"
#include "widgets/src/add_tab.h"
#include "widgets/src/widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvek::gui {

settings_main_widget::settings_main_widget(std::shared_ptr<core::context> context, QWidget* parent)
    : widgets::tab_widget(Qt::Alignment{}, parent),
      controls_(std::make_unique<settings_controls>()),
      context_(std::move(context)),
      adapter_sources_(screen_adapter_source::factory())
{
    inner_layout()->setContentsMargins(0, 0, 0, 0);
    // The footer exists from construction on, so the button and notice accessors work before any
    // tab is built.
    build_footer();
}

settings_main_widget::~settings_main_widget() = default;

void settings_main_widget::build_tabs()
{
    if (tabs_built_) return;
    // The flag is set before any builder runs, so a call that reaches build_tabs again while the
    // tabs are being built (for example through controls()) returns at once instead of building a
    // second set.
    tabs_built_ = true;
    // Each tab is added only once all of its rows exist.
    add_tab_page(QStringLiteral("Graphics and Performance"), build_graphics_tab());
    // The calls add the tabs in a fixed order, and that order is the order of the tabs on screen.
    add_tab_page(QStringLiteral("Sound"), build_sound_tab());
    add_tab_page(QStringLiteral("Game Controls"), build_controls_tab());
    add_tab_page(QStringLiteral("Game and UI"), build_interface_tab());
}

void settings_main_widget::set_adapter_source_factory(core::adapter_source_factory factory)
{
    adapter_sources_ = std::move(factory);
}

void settings_main_widget::add_tab_page(const QString& title, std::unique_ptr<QWidget> page)
{
    // The page's ownership passes to make_tab_page, and the wrapped page is then added as a tab of
    // this widget.
    widgets::add_tab(this, make_tab_page(title, std::move(page), this));
}

void settings_main_widget::build_footer()
{
    auto* legend = new QWidget;
    auto* legend_layout = new QHBoxLayout(legend);
    legend_layout->addWidget(make_no_game_setting_icon());
    legend_layout->addWidget(
        new QLabel(QStringLiteral("Settings with this icon cannot be edited in game.")));
    legend_layout->addStretch();
    inner_layout()->addWidget(legend);

    auto* buttons = new QWidget;
    auto* buttons_layout = new QHBoxLayout(buttons);
    buttons_layout->addStretch(4);
    ok_button_ = new QPushButton(QStringLiteral("OK"));
    cancel_button_ = new QPushButton(QStringLiteral("Cancel"));
    apply_button_ = new QPushButton(QStringLiteral("Apply"));
    // With a leading stretch of 4 and 1 for each button, the row divides 4:1:1:1, so the buttons
    // share the right 3/7 of it equally.
    for (QPushButton* button : {ok_button_.data(), cancel_button_.data(), apply_button_.data()}) {
        buttons_layout->addWidget(button);
        buttons_layout->setStretchFactor(button, 1);
    }
    inner_layout()->addWidget(buttons);

    file_notice_ = new QLabel;
    file_notice_->setWordWrap(true);
    // Problem texts are shown literally, never read as rich text.
    file_notice_->setTextFormat(Qt::PlainText);
    file_notice_->hide();
    inner_layout()->addWidget(file_notice_);

    connect(ok_button_, &QPushButton::clicked, this, &settings_main_widget::accept);
    connect(cancel_button_, &QPushButton::clicked, this, &settings_main_widget::reject);
    connect(apply_button_, &QPushButton::clicked, this, &settings_main_widget::save);
}

void settings_main_widget::accept()
{
    // The text the user could already see before the save; it is empty when the notice was hidden.
    const QString shown = file_notice_->isHidden() ? QString() : file_notice_->text();
    save();
    // Problems the user has not seen yet keep the page open; ones already shown do not.
    if (!file_notice_->isHidden() && file_notice_->text() != shown) return;
    Q_EMIT dismissed();
}

void settings_main_widget::show_file_problems()
{
    QStringList lines;
    for (const auto& problem : context_->configuration()->file_problems()) {
        lines.push_back(QString::fromStdString(problem));
    }
    file_notice_->setText(lines.join(QLatin1Char('\n')));
    // One line per problem; with no problems the notice gets empty text and is hidden.
    file_notice_->setHidden(lines.isEmpty());
}

void settings_main_widget::reject() { Q_EMIT dismissed(); }

} // namespace morvek::gui
