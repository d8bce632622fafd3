#pragma once

#include "widgets/src/widget.h"

#include <QPointer>

#include <memory>
#include <string>

class QLineEdit;

namespace morvek::core {
class context;
}

namespace morvek::gui {

// Starts the game with one game account's own name and password, without a master account.
// Disabled once it has asked, until reset.
class guest_form_widget : public widgets::widget
{
    Q_OBJECT

public:
    explicit guest_form_widget(std::shared_ptr<core::context> context, QWidget* parent = nullptr);

    // Enables the form and empties both fields.
    void reset();

public Q_SLOTS:
    void submit();

Q_SIGNALS:
    void do_login_guest(std::string username, std::string password);

private:
    std::shared_ptr<core::context> context_;
    QPointer<QLineEdit> username_;
    QPointer<QLineEdit> password_;
};

} // namespace morvek::gui
