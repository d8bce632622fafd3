#pragma once

#include "widgets/src/message_id.h"

#include <QPointer>
#include <QStackedWidget>

#include <memory>
#include <optional>
#include <vector>

class QPropertyAnimation;

namespace morvek::widgets {

class message_widget;

// A stack of pages with fades, a queue of message pages shown one at a time, one blocking status
// page that goes before every queued message, and a history of ordinary pages to return to when
// the last message closes.
//
// Pages carrying the "fade" property fade in and out over 300 ms; pages carrying "message" are
// message pages. Closed pages leave the stack when the next transition ends.
class stack_widget : public QStackedWidget
{
    Q_OBJECT

public:
    explicit stack_widget(QWidget* parent = nullptr);
    ~stack_widget() override;

    void show_index(int index);
    void show_widget(QWidget* page);

    // A blocking message becomes the status page; any other is queued. Without a callback a
    // button closes its message; with one, the callback decides when to close it.
    int add_message(std::unique_ptr<message_widget> message, bool blocking,
                    std::optional<message_callback> on_confirm = {},
                    std::optional<message_callback> on_dismiss = {});
    void remove_message(const message_id& id);
    void clear_status_page();

    // Ends a transition: runs when a fade-out is over, or at once when nothing fades out.
    void finish_transition();

    // Records an ordinary page as the most recently requested one.
    void push_history(QWidget* page);

    bool has_status_page() const;
    std::size_t queued_message_count() const;
    bool in_transition() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit_page(QWidget* page) const;
    bool is_shown(const QWidget* page) const;
    bool is_open(const QWidget* page) const;
    void show_after_closing();
    void focus_message(QWidget* page);
    void stop_fade_out();

    std::vector<QPointer<QWidget>> removal_;
    QPointer<QWidget> next_;
    QPointer<QWidget> status_page_;
    std::vector<QPointer<QWidget>> queue_;
    std::vector<QPointer<QWidget>> history_;
    QPointer<QPropertyAnimation> fade_out_;
};

} // namespace morvek::widgets
