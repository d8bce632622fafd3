#pragma once

#include "widgets/src/message_id.h"

#include <QMainWindow>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class QLabel;

namespace morvek::core {
class context;
}

namespace morvek::widgets {
class stack_widget;
}

namespace morvek::gui {

// Key of a page of the main window; 0 is always the home page.
using page_id = int;

// One button of a message page. Without a callback the button closes its message.
struct message_button
{
    std::string label;
    std::optional<std::function<void(const widgets::message_id&)>> callback;
};

// The launcher's only top-level window: a page stack with the home page, the pages the
// controller registers and the message pages through which every message reaches the user.
class main_window : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr page_id home_page = 0;
    // The pages the launcher registers beside the home page.
    static constexpr page_id update_progress_page = 1;
    static constexpr page_id settings_page = 2;

    // Takes over the panels of the home page and the registered pages.
    main_window(std::shared_ptr<core::context> context, std::unique_ptr<QWidget> account_stack,
                std::unique_ptr<QWidget> list_stack, std::unique_ptr<QWidget> tools_panel,
                std::unique_ptr<QWidget> panel_tabs,
                std::unordered_map<page_id, std::unique_ptr<QWidget>> pages,
                QWidget* parent = nullptr);
    ~main_window() override;

    // Unknown ids change nothing.
    void show_page(page_id id);

    // Without buttons the message is the blocking status message, which replaces an earlier
    // one; otherwise it queues behind the messages already up.
    void show_message(const std::string& title, const std::string& text,
                      std::optional<message_button> first = {},
                      std::optional<message_button> second = {});
    void show_picture_message(const std::string& title, const std::string& text,
                              std::optional<message_button> first,
                              std::optional<message_button> second,
                              std::unique_ptr<QPixmap> picture);
    void post_message(const std::string& title, const std::string& text,
                      std::optional<message_button> first, std::optional<message_button> second,
                      std::unique_ptr<QPixmap> picture, std::unique_ptr<QMovie> animation);
    void close_message(const widgets::message_id& id);
    void close_status_message();

    // Shows the blinking "unsupported setup" badge, or hides it and stops the blinking.
    void set_unsupported_setup(bool shown);
    void show_about();

    widgets::stack_widget* page_stack() const;
    QWidget* page(page_id id) const;
    QLabel* unsupported_setup_badge() const;
    // The badge's blink timer while the badge blinks, else null.
    QTimer* blink_timer() const;

Q_SIGNALS:
    void do_report();
    void do_quit();
    void do_show_settings();

private:
    void blink();

    std::shared_ptr<core::context> context_;
    QPointer<widgets::stack_widget> stack_;
    QPointer<QWidget> home_;
    std::unordered_map<page_id, QPointer<QWidget>> pages_;
    QPointer<QLabel> badge_;
    std::unique_ptr<QTimer> blink_timer_;
};

} // namespace morvek::gui
