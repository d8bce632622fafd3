#include "widgets/src/stack_widget.h"

#include "widgets/src/base_widget.h"
#include "widgets/src/message_widget.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace morvek::widgets {
namespace {

constexpr int fade_ms = 300;

bool is_message_page(const QWidget* page)
{
    return page != nullptr && page->property("message").toBool();
}

bool fades(const QWidget* page)
{
    return page != nullptr && page->property("fade").toBool();
}

} // namespace

stack_widget::stack_widget(QWidget* parent)
    : QStackedWidget(parent)
{
}

stack_widget::~stack_widget()
{
    stop_fade_out();
}

void stack_widget::show_widget(QWidget* page)
{
    show_index(indexOf(page));
}

void stack_widget::show_index(int index)
{
    QWidget* current = currentWidget();
    QWidget* target = widget(index);
    if (target == nullptr) return;
    fit_page(target);

    if (!is_message_page(target)) {
        std::erase_if(history_, [target](const QPointer<QWidget>& page) { return page == target; });
        history_.emplace_back(target);
        if (!queue_.empty() || status_page_) return;
    }

    if (target == current) {
        // Going back to the page that is still current cancels a transition in progress; without
        // this the stack would end on the page it was leaving for, e.g. a message that was closed
        // while it faded in.
        if (next_ && next_ != current) {
            stop_fade_out();
            next_->hide();
            current->setGraphicsEffect(nullptr);
            next_ = current;
            finish_transition();
        }
        return;
    }

    // A page that was fading in for a transition that is now superseded must not stay visible
    // under the new target.
    if (next_ && next_ != target && next_ != current) next_->hide();
    stop_fade_out();

    const bool both_messages = current != nullptr && is_message_page(current)
                               && is_message_page(target);

    bool fading_out = false;
    if (!both_messages && fades(current)) {
        auto* effect = new QGraphicsOpacityEffect(current);
        effect->setOpacity(1.0);
        current->setGraphicsEffect(effect);
        auto* animation = new QPropertyAnimation(effect, "opacity", this);
        animation->setDuration(fade_ms);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        animation->setEasingCurve(QEasingCurve::InQuad);
        connect(animation, &QPropertyAnimation::finished, this, &stack_widget::finish_transition);
        fade_out_ = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        fading_out = true;
    }

    if (!both_messages && fades(target)) {
        auto* effect = new QGraphicsOpacityEffect(target);
        effect->setOpacity(0.0);
        target->setGraphicsEffect(effect);
        target->show();
        auto* animation = new QPropertyAnimation(effect, "opacity", target);
        animation->setDuration(fade_ms);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(QEasingCurve::OutQuad);
        QPointer<QWidget> faded = target;
        connect(
            animation, &QPropertyAnimation::finished, this,
            [faded] {
                if (!faded) return;
                if (auto* page = qobject_cast<base_widget*>(faded.data())) page->refresh();
                else faded->update();
            },
            Qt::DirectConnection);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

    next_ = target;
    focus_message(target);
    if (!fading_out) finish_transition();
}

void stack_widget::finish_transition()
{
    fade_out_ = nullptr;

    if (next_ && !is_message_page(next_) && (!queue_.empty() || status_page_)) {
        next_ = nullptr;
        show_widget(status_page_ ? status_page_.data() : queue_.front().data());
        return;
    }

    if (next_) {
        QWidget* page = next_;
        next_ = nullptr;
        setCurrentWidget(page);
        focus_message(page);
    }

    while (!removal_.empty()) {
        const QPointer<QWidget> entry = removal_.front();
        if (entry && entry == status_page_) status_page_ = nullptr;
        removal_.erase(removal_.begin());
        if (!entry) break;
        if (entry != currentWidget()) {
            removeWidget(entry);
            entry->deleteLater();
        }
    }
}

int stack_widget::add_message(std::unique_ptr<message_widget> message, bool blocking,
                              std::optional<message_callback> on_confirm,
                              std::optional<message_callback> on_dismiss)
{
    if (blocking && status_page_) removal_.emplace_back(status_page_);

    auto* page = new QWidget(this);
    page->setProperty("fade", true);
    page->setProperty("message", true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 40, 40, 40);

    // A page on its way out still takes keys and clicks while it fades; only an open message
    // answers them, so one button press never acts twice.
    auto answer = [this, page](std::optional<message_callback> callback) {
        return [this, page, callback = std::move(callback)](const message_id& id) {
            if (!is_open(page)) return;
            if (callback && *callback) (*callback)(id);
            else remove_message(id);
        };
    };
    auto* panel = message.release();
    connect(panel, &message_widget::dismissed, this, answer(std::move(on_dismiss)));
    connect(panel, &message_widget::confirmed, this, answer(std::move(on_confirm)));
    layout->addWidget(panel);
    const int index = addWidget(page);

    // The page's index can change before this returns: the transition it starts may take closed
    // pages out of the stack.
    if (blocking) {
        status_page_ = page;
        show_index(index);
        return indexOf(page);
    }

    const auto id = QUuid::createUuid();
    queue_.emplace_back(page);
    page->setProperty("uuid", id);
    panel->setProperty("uuid", id);
    // A message waits while another one is up or on its way in: a page that is still fading out
    // is current, but the message that replaces it is already visible.
    if (is_message_page(currentWidget()) || is_message_page(next_) || queue_.size() > 1
        || status_page_) {
        return index;
    }
    show_index(index);
    return indexOf(page);
}

void stack_widget::remove_message(const message_id& id)
{
    const auto found = std::find_if(queue_.begin(), queue_.end(), [&id](const QPointer<QWidget>& page) {
        return page && page->property("uuid").value<QUuid>() == id;
    });
    if (found == queue_.end() || indexOf(*found) < 0) return;
    QWidget* page = *found;
    queue_.erase(found);
    if (is_shown(page)) show_after_closing();
    removal_.emplace_back(page);
}

void stack_widget::clear_status_page()
{
    if (!status_page_ || indexOf(status_page_) < 0) return;
    QWidget* page = status_page_;
    status_page_ = nullptr;
    if (is_shown(page)) show_after_closing();
    removal_.emplace_back(page);
}

void stack_widget::push_history(QWidget* page)
{
    history_.emplace_back(page);
}

bool stack_widget::has_status_page() const
{
    return !status_page_.isNull();
}

std::size_t stack_widget::queued_message_count() const
{
    return queue_.size();
}

bool stack_widget::in_transition() const
{
    return !next_.isNull();
}

void stack_widget::resizeEvent(QResizeEvent* event)
{
    QStackedWidget::resizeEvent(event);
    for (int index = 0; index < count(); ++index) fit_page(widget(index));
}

// The stacked layout sizes only the current page, but a page that fades in is visible before it
// becomes current, and one built as a window of its own still has a window's default size: it
// would show cut by the stack's edges. So every page takes the stack's page area whenever it is
// shown and whenever the stack changes size, in whatever order the two happen.
void stack_widget::fit_page(QWidget* page) const
{
    page->setGeometry(contentsRect());
}

// The page the stack shows or is on its way to.
bool stack_widget::is_shown(const QWidget* page) const
{
    return next_ ? page == next_ : page == currentWidget();
}

bool stack_widget::is_open(const QWidget* page) const
{
    if (page == status_page_) return true;
    return std::any_of(queue_.begin(), queue_.end(),
                       [page](const QPointer<QWidget>& queued) { return queued == page; });
}

void stack_widget::show_after_closing()
{
    if (!queue_.empty() && indexOf(queue_.front()) >= 0) {
        show_widget(queue_.front());
    } else if (!history_.empty() && history_.back() && indexOf(history_.back()) >= 0) {
        show_widget(history_.back());
    }
}

void stack_widget::focus_message(QWidget* page)
{
    if (!is_message_page(page)) return;
    // Return, Space and Escape must answer a message without a click first.
    if (auto* panel = page->findChild<message_widget*>()) panel->setFocus(Qt::OtherFocusReason);
}

void stack_widget::stop_fade_out()
{
    if (!fade_out_) return;
    fade_out_->disconnect(this);
    fade_out_->stop();
    fade_out_ = nullptr;
}

} // namespace morvek::widgets
