/*
 * The master account's sign-in form. The constructor lays out e-mail, password and "Remember me"
 * in a grid with links to the service's account pages, and Return in either field and the button
 * all call submit. set_saved_login refills the fields from the configuration. submit emits
 * do_save_login before it checks the fields, then emits do_login with the fixed server name and
 * disables the form.
 */
#include "gui/src/panels/login_form_widget.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "gui/src/panels/service_link.h"
#include "utils/src/text.h"
#include "widgets/src/link_label.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvek::gui {
namespace {

// The service knows one game server by this name; the login always names it.
constexpr const char* login_server_name = "Quilmar Online";

// Right-aligned and expanding, so each label sits against its field in the grid's first column.
QLabel* field_label(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

} // namespace

login_form_widget::login_form_widget(std::shared_ptr<core::context> context, QWidget* parent)
    : widgets::single_tab_widget(QStringLiteral("Log in"), {}, Qt::AlignTop, parent)
    , context_(std::move(context))
{
    email_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    login_ = new QPushButton(QStringLiteral("Log in"), this);
    remember_ = new QCheckBox(QStringLiteral("Remember me"));

    auto* form = new QWidget();
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* email_label = field_label(QStringLiteral("E-Mail:"));
    email_label->setToolTip(QStringLiteral(
        "Your Master Account E-Mail is the same as your Quilmar Online Forum and Control Panel "
        "account.\nWith your Master Account you'll get access to all your Game Accounts"));
    email_->setPlaceholderText(QStringLiteral("Master Account E-Mail"));
    password_->setPlaceholderText(QStringLiteral("Master Account Password"));
    password_->setEchoMode(QLineEdit::Password);

    grid->addWidget(email_label, 0, 0);
    // Row 0: the e-mail spans columns 1 and 2. Row 1: password in column 1, "Remember me" in
    // column 2. The links sit in column 3 and the button spans columns 1 and 2 of row 2.
    grid->addWidget(email_, 0, 1, 1, 2);
    grid->addWidget(new widgets::link_label(QStringLiteral("Need a Master Account?"),
                                            service_link(QStringLiteral("mcreate"))),
                    0, 3);
    grid->addWidget(field_label(QStringLiteral("Password:")), 1, 0);
    grid->addWidget(password_, 1, 1);
    grid->addWidget(remember_, 1, 2);
    grid->addWidget(new widgets::link_label(QStringLiteral("Forgot your password?"),
                                            service_link(QStringLiteral("mforgot"))),
                    1, 3);
    grid->addWidget(login_, 2, 1, 1, 2);
    inner_layout()->addWidget(form);

    connect(email_, &QLineEdit::returnPressed, this, &login_form_widget::submit);
    connect(password_, &QLineEdit::returnPressed, this, &login_form_widget::submit);
    connect(login_, &QPushButton::clicked, this, &login_form_widget::submit);

    // The order is e-mail, password, "Log in", then "Remember me", although in the grid the box
    // sits between the password and the button.
    setTabOrder(email_, password_);
    setTabOrder(password_, login_);
    setTabOrder(login_, remember_);
}

void login_form_widget::set_saved_login()
{
    setEnabled(true);
    const auto* config = context_->configuration();
    const std::string user = config->account_user();
    const std::string pass = config->account_pass();
    email_->setText(utils::to_qstring(user));
    password_->setText(utils::to_qstring(pass));
    // The box is ticked exactly when a password was stored, since submit stores one only when
    // remembered.
    remember_->setChecked(!pass.empty());
    // With a stored e-mail the cursor starts in the password field.
    if (!user.empty()) password_->setFocus(Qt::OtherFocusReason);
    else email_->setFocus(Qt::OtherFocusReason);
}

void login_form_widget::submit()
{
    const std::string username = utils::to_string(email_->text());
    const std::string password = utils::to_string(password_->text());

    // Unticking "Remember me" must also forget a password stored earlier, so the login is stored
    // on every submit, complete or not.
    Q_EMIT do_save_login(username, remember_->isChecked() ? password : std::string());

    // Reached after the save, so an empty e-mail is stored as well; it then gets the focus, and no
    // login is asked for.
    if (username.empty()) {
        email_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (password.empty()) {
        password_->setFocus(Qt::OtherFocusReason);
        return;
    }
    Q_EMIT do_login(username, password, login_server_name);
    // Stays disabled until set_saved_login enables the form again.
    setEnabled(false);
}

} // namespace morvek::gui
