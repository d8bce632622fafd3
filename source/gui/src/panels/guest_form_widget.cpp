/*
 * The guest sign-in form: two fields and a button, where Return in either field and the button all
 * call submit. submit checks the fields, emits do_login_guest with both texts and disables the
 * form, which stays disabled until reset clears and enables it again.
 */
#include "gui/src/panels/guest_form_widget.h"

#include "gui/src/panels/service_link.h"
#include "utils/src/text.h"
#include "widgets/src/link_label.h"
#include "widgets/src/picture_icon.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvek::gui {

guest_form_widget::guest_form_widget(std::shared_ptr<core::context> context, QWidget* parent)
    : widgets::widget(QStringLiteral("Guest Access"), {}, Qt::AlignTop, parent)
    , context_(std::move(context))
{
    username_ = new QLineEdit();
    username_->setPlaceholderText(QStringLiteral("Game Username"));
    password_ = new QLineEdit();
    password_->setPlaceholderText(QStringLiteral("Game Password"));
    password_->setEchoMode(QLineEdit::Password);
    auto* login = new QPushButton(widgets::picture_icon(QStringLiteral(":/RunClient")),
                                  QStringLiteral("Guest Login"));

    auto* layout = inner_layout();
    layout->addWidget(new QLabel(QStringLiteral("Game Account:")));
    layout->addWidget(username_);
    layout->addWidget(new QLabel(QStringLiteral("Password:")));
    layout->addWidget(password_);
    layout->addWidget(login);
    layout->addStretch();
    layout->addWidget(new widgets::link_label(QStringLiteral("About guest accounts\u2026"),
                                              service_link(QStringLiteral("guestaccounts"))));

    connect(username_, &QLineEdit::returnPressed, this, &guest_form_widget::submit);
    connect(password_, &QLineEdit::returnPressed, this, &guest_form_widget::submit);
    connect(login, &QPushButton::clicked, this, &guest_form_widget::submit);
}

void guest_form_widget::reset()
{
    setEnabled(true);
    username_->clear();
    password_->clear();
}

void guest_form_widget::submit()
{
    const std::string username = utils::to_string(username_->text());
    const std::string password = utils::to_string(password_->text());
    // The username is checked first, so with both fields empty the focus goes to the username and
    // nothing is emitted.
    if (username.empty()) {
        username_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (password.empty()) {
        password_->setFocus(Qt::OtherFocusReason);
        return;
    }
    Q_EMIT do_login_guest(username, password);
    // Disabled after the emit, so a second Return or click asks nothing more until reset.
    setEnabled(false);
}

} // namespace morvek::gui
