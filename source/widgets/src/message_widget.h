#pragma once

#include "widgets/src/message_id.h"
#include "widgets/src/single_tab_widget.h"

#include <QMovie>
#include <QPixmap>

#include <memory>
#include <optional>
#include <string>

class QLabel;

namespace morvek::widgets {

// The panel of a message page: a title, a text, an optional picture or animation and up to two
// buttons. The first button (or Return, Enter, Space) confirms, the second (or Escape) dismisses;
// a message with a single button answers every key with it.
class message_widget : public single_tab_widget
{
    Q_OBJECT

public:
    message_widget(const std::string& title, const std::string& text,
                   std::optional<std::string> first_label = {},
                   std::optional<std::string> second_label = {},
                   std::unique_ptr<QPixmap> picture = {}, std::unique_ptr<QMovie> animation = {},
                   QWidget* parent = nullptr);
    ~message_widget() override;

Q_SIGNALS:
    void dismissed(const morvek::widgets::message_id& id);
    void confirmed(const morvek::widgets::message_id& id);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    message_id own_id() const;
    void emit_confirmed();
    void emit_dismissed();

    bool has_second_ = false;
    bool has_first_ = false;
    std::unique_ptr<QMovie> animation_;
    QPointer<QLabel> picture_label_;
};

} // namespace morvek::widgets
