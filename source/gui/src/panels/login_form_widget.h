#pragma once

#include "widgets/src/single_tab_widget.h"

#include <QPointer>

#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace morvek::core {
class context;
}

namespace morvek::gui {

// The master account's sign-in form: e-mail, password and "Remember me". It has the login stored
// (the password only when remembered) before it asks for the login, and stays disabled from then
// on until set_saved_login fills it again.
class login_form_widget : public widgets::single_tab_widget
{
    Q_OBJECT

public:
    explicit login_form_widget(std::shared_ptr<core::context> context, QWidget* parent = nullptr);

    // Enables the form and fills it from the stored login.
    void set_saved_login();

public Q_SLOTS:
    void submit();

Q_SIGNALS:
    void do_save_login(std::string username, std::string password);
    void do_login(std::string username, std::string password, std::string server);

private:
    std::shared_ptr<core::context> context_;
    QPointer<QLineEdit> email_;
    QPointer<QLineEdit> password_;
    QPointer<QCheckBox> remember_;
    QPointer<QPushButton> login_;
};

} // namespace morvek::gui
