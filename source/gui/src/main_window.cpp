/*
 * Builds the launcher's fixed-size window, whose central widget is a page stack holding the home
 * page, one padded wrapper per registered page, and the message pages. The constructor takes over
 * the panels passed as unique_ptrs and releases each into a layout, which gives it its Qt parent.
 * show_page, the message methods and the close methods all go through stack_, a QPointer, so each
 * does nothing once the stack is gone. The unsupported-setup badge blinks through blink_timer_,
 * which exists only while the badge is shown.
 */
#include "gui/src/main_window.h"

#include "core/src/config/context.h"
#include "core/src/config/service_hosts.h"
#include "core/src/system/sysinfo.h"
#include "utils/src/format.h"
#include "widgets/src/add_page.h"
#include "widgets/src/clickable_label.h"
#include "widgets/src/message_widget.h"
#include "widgets/src/stack_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace morvek::gui {
namespace {

// Starts the first line of the about text; notice_text is the clickable text on the home page.
constexpr auto service_name = "Quilmar Online";
constexpr auto notice_text = "2016-2025\nQuilmar Online";
constexpr auto about_notice = "Quilmar Online and its launcher are made by the Quilmar Online team.\n"
                              "The game's names, pictures and sounds belong to their owners.";

// An absent button gives no label; a present one gives its label even without a callback.
std::optional<std::string> label_of(const std::optional<message_button>& button)
{
    if (!button) return std::nullopt;
    return button->label;
}

// Empty both for an absent button and for a button without a callback, so the stack gets no
// callback for either.
std::optional<widgets::message_callback> callback_of(const std::optional<message_button>& button)
{
    if (!button || !button->callback) return std::nullopt;
    return *button->callback;
}

} // namespace

main_window::main_window(std::shared_ptr<core::context> context,
                         std::unique_ptr<QWidget> account_stack,
                         std::unique_ptr<QWidget> list_stack,
                         std::unique_ptr<QWidget> tools_panel, std::unique_ptr<QWidget> panel_tabs,
                         std::unordered_map<page_id, std::unique_ptr<QWidget>> pages,
                         QWidget* parent)
    : QMainWindow(parent)
    , context_(std::move(context))
{
    // The 580- and 500-pixel columns with their 15-pixel margins fit inside this width, and the
    // stretch between them takes what is left.
    setFixedSize(1152, 648);
    // Before any child: a style sheet set on a window that holds its panels already styles each
    // of them anew, although every one was styled when it was built.
    setStyleSheet("morvek--gui--main_window {  background-image: url(:/WindowBackground);}");
    setWindowTitle("Quilmar Launcher");
    // Minimize and close are listed, but not maximize, which would not fit a fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);

    stack_ = new widgets::stack_widget(this);

    // Made where it will stay: a page moved once it holds the panels has every one of them styled
    // anew, as styled panels are at each move.
    auto home = std::make_unique<QWidget>(stack_);
    // Kept as a QPointer because the unique_ptr itself is handed to add_page only at the end of
    // the constructor.
    home_ = home.get();
    auto* columns = new QHBoxLayout(home.get());
    columns->setSpacing(20);
    columns->setContentsMargins(15, 15, 15, 15);
    auto* left = new QWidget();
    left->setFixedWidth(580);
    auto* right = new QWidget();
    right->setFixedWidth(500);
    columns->addWidget(left);
    columns->addStretch();
    columns->addWidget(right);

    auto* left_layout = new QVBoxLayout(left);
    left_layout->setSpacing(20);
    left_layout->setContentsMargins(0, 0, 0, 0);
    // The 130- and 450-pixel panels fit the 618 pixels inside the margins, and the stretch between
    // them takes the slack.
    account_stack->setFixedHeight(130);
    // release hands the panel to the layout, which makes `left` its Qt parent.
    left_layout->addWidget(account_stack.release());
    left_layout->addStretch();
    list_stack->setFixedHeight(450);
    left_layout->addWidget(list_stack.release());

    auto* top = new QWidget();
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setSpacing(20);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->addWidget(top);
    right_layout->addStretch();
    panel_tabs->setFixedHeight(380);
    right_layout->addWidget(panel_tabs.release());

    auto* grid = new QGridLayout(top);
    grid->setSpacing(20);
    grid->setContentsMargins(0, 0, 0, 0);
    tools_panel->setFixedHeight(200);
    // The tools panel spans rows 0 to 3 of column 0, beside the icon, the notice, an empty filler
    // and the badge stacked in column 1.
    grid->addWidget(tools_panel.release(), 0, 0, 4, 1);
    auto* icon = new widgets::clickable_label();
    icon->setMaximumSize(64, 64);
    icon->setPixmap(QPixmap(":Icon64"));
    icon->setScaledContents(true);
    grid->addWidget(icon, 0, 1);
    auto* notice = new widgets::clickable_label(notice_text);
    notice->setStyleSheet("color: white");
    grid->addWidget(notice, 1, 1);
    grid->addWidget(new QWidget(), 2, 1);
    badge_ = new QLabel("UNSUPPORTED\nSETUP");
    badge_->setAlignment(Qt::AlignHCenter);
    // Stays hidden until set_unsupported_setup(true).
    badge_->hide();
    grid->addWidget(badge_, 3, 1);
    connect(icon, &widgets::clickable_label::left_button_released, this, &main_window::show_about);
    connect(notice, &widgets::clickable_label::left_button_released, this, &main_window::show_about);

    // An entry under home_page would still be added to the stack, but show_page and page answer
    // that id with home_ and never reach it.
    for (auto& [id, registered] : pages) {
        auto* wrapper = new QWidget(stack_);
        auto* layout = new QVBoxLayout(wrapper);
        layout->setContentsMargins(40, 40, 40, 40);
        layout->addWidget(registered.release());
        stack_->push_history(wrapper);
        stack_->addWidget(wrapper);
        pages_[id] = wrapper;
    }
    // Only null unique_ptrs are left after the releases above.
    pages.clear();

    // The home page goes into the stack last, after every registered page.
    widgets::add_page(stack_.data(), std::move(home));
    setCentralWidget(stack_);
}

main_window::~main_window() = default;

void main_window::show_page(page_id id)
{
    if (!stack_) return;
    if (id == home_page) {
        if (home_) stack_->show_widget(home_);
        return;
    }
    const auto found = pages_.find(id);
    // An unknown id, or a page that has since been deleted (null QPointer), changes nothing.
    if (found == pages_.end() || !found->second) return;
    stack_->show_widget(found->second);
}

void main_window::show_message(const std::string& title, const std::string& text,
                               std::optional<message_button> first,
                               std::optional<message_button> second)
{
    post_message(title, text, std::move(first), std::move(second), nullptr, nullptr);
}

void main_window::show_picture_message(const std::string& title, const std::string& text,
                                       std::optional<message_button> first,
                                       std::optional<message_button> second,
                                       std::unique_ptr<QPixmap> picture)
{
    post_message(title, text, std::move(first), std::move(second), std::move(picture), nullptr);
}

void main_window::post_message(const std::string& title, const std::string& text,
                               std::optional<message_button> first,
                               std::optional<message_button> second,
                               std::unique_ptr<QPixmap> picture, std::unique_ptr<QMovie> animation)
{
    if (!stack_) return;
    // For example, show_message(title, text) is blocking, while the single "Ok" button of
    // show_about makes its message queue instead.
    const bool blocking = !first && !second;
    auto message = std::make_unique<widgets::message_widget>(
        title, text, label_of(first), label_of(second), std::move(picture), std::move(animation));
    stack_->add_message(std::move(message), blocking, callback_of(first), callback_of(second));
}

void main_window::close_message(const widgets::message_id& id)
{
    if (stack_) stack_->remove_message(id);
}

void main_window::close_status_message()
{
    if (stack_) stack_->clear_status_page();
}

void main_window::set_unsupported_setup(bool shown)
{
    if (badge_) badge_->setVisible(shown);
    // The timer is made only once: a second call with true keeps the one already running.
    if (shown && badge_ && !blink_timer_) {
        blink_timer_ = std::make_unique<QTimer>();
        blink_timer_->setInterval(1000);
        connect(blink_timer_.get(), &QTimer::timeout, this, &main_window::blink,
                Qt::DirectConnection);
        blink_timer_->start();
    }
    // Destroying the timer stops it, ends the blinking and makes blink_timer() return null; the
    // badge keeps whichever colour it last had.
    if (!shown) blink_timer_.reset();
}

void main_window::blink()
{
    if (!badge_) return;
    // The property is unset at first and reads false, so the first tick sets it true and paints
    // the text white, the next one red, and so on each second.
    const bool tick = badge_->property("tick").toBool();
    badge_->setProperty("tick", !tick);
    badge_->setStyleSheet(tick ? "color: red" : "color: white");
}

void main_window::show_about()
{
    auto picture = std::make_unique<QPixmap>(
        QPixmap(":Icon64").scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    std::string version = "Unknown";
    std::string os_name = "Unknown";
    std::string os_version = "Unknown";
    // Without a context or sysinfo, all three values stay "Unknown".
    if (const auto* info = context_ ? context_->sysinfo() : nullptr) {
        version = info->version_text();
        os_name = info->os_name();
        os_version = info->os_version();
    }
    const auto text = utils::format("{} client v.{}\n{} / {}\n\n{}\n{}", service_name, version,
                                    os_name, os_version,
                                    "https://" + core::service_hosts::web_host(), about_notice);
    // The one "Ok" button has no callback, so the about box queues and does not replace the status
    // message.
    show_picture_message("About Quilmar Launcher...", text, message_button{"Ok", std::nullopt},
                         std::nullopt, std::move(picture));
}

widgets::stack_widget* main_window::page_stack() const
{
    return stack_;
}

QWidget* main_window::page(page_id id) const
{
    if (id == home_page) return home_;
    const auto found = pages_.find(id);
    // Also null for a registered page that has since been deleted.
    return found == pages_.end() ? nullptr : found->second.data();
}

QLabel* main_window::unsupported_setup_badge() const
{
    return badge_;
}

QTimer* main_window::blink_timer() const
{
    return blink_timer_.get();
}

} // namespace morvek::gui
