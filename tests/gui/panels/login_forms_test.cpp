/*
 * Tests the login form, the guest form and the account panel with gtest: each is built on a temp
 * context, shown, and driven with QTest clicks and keys while its signals are recorded into
 * vectors. Controls are found by placeholder, button text or a predicate over children rather than
 * through members. Later suites check what the screen shows: the greeting's bidirectional order
 * through QTextLayout, the server menu's colours from a grabbed picture, and Tab order and focus
 * display in the launcher window built by the test support.
 */
#include "gui/src/panels/account_info_widget.h"
#include "gui/src/panels/guest_form_widget.h"
#include "gui/src/panels/login_form_widget.h"

#include "core/src/config/configuration.h"
#include "core/src/config/context.h"
#include "core/src/config/optioninfo.h"
#include "core/src/config/server_profile.h"
#include "support/launcher_window.h"
#include "support/temp_context.h"
#include "support/ui_driver.h"
#include "support/wait_bounds.h"
#include "widgets/src/link_label.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace ui = morvek::test::ui;
using morvek::core::account_list;
using morvek::gui::account_info_widget;
using morvek::gui::guest_form_widget;
using morvek::gui::login_form_widget;
using morvek::test::ui::contrast;
using morvek::test::ui::control_name;
using morvek::test::ui::walk_focus;

// Focus only moves inside the active window.
void show_active(QWidget* widget)
{
    widget->show();
    widget->activateWindow();
    // ASSERT_TRUE in a void helper only returns from the helper; the calling test runs on, and its
    // later checks fail instead.
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget, morvek::test::must_happen_within_ms));
}

// Returns the first child of type Child, in findChildren order, for which the predicate holds;
// when none does it records a failure and returns null to the caller.
template <typename Child>
Child* child_with(QWidget* parent, auto predicate)
{
    for (auto* child : parent->findChildren<Child*>()) {
        if (predicate(child)) return child;
    }
    ADD_FAILURE() << "no such child";
    return nullptr;
}

// Fields are told apart by their placeholder text, which is also what focus_name reports for the
// focused field.
QLineEdit* field(QWidget* parent, const char* placeholder)
{
    return child_with<QLineEdit>(parent, [placeholder](QLineEdit* edit) {
        return edit->placeholderText() == QLatin1String(placeholder);
    });
}

QPushButton* button(QWidget* parent, const QString& text)
{
    return child_with<QPushButton>(parent, [&text](QPushButton* b) { return b->text() == text; });
}

QString focus_name()
{
    // No focus and a focused widget that is not a line edit both read "(other)"; qobject_cast of
    // null gives null.
    const auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return edit ? edit->placeholderText() : QStringLiteral("(other)");
}

// ---- login form ---------------------------------------------------------------------------

class login_form_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stored login is written only once the configuration has been read.
        temp.config().load();
        form = std::make_unique<login_form_widget>(temp.context());
        email = field(form.get(), "Master Account E-Mail");
        password = field(form.get(), "Master Account Password");
        remember = form->findChild<QCheckBox*>();
        login = button(form.get(), QStringLiteral("Log in"));
        ASSERT_TRUE(email && password && remember && login);
        // Signals are recorded as strings in emission order, "save user|pass" and "login
        // user|pass|server", so one vector checks both order and arguments.
        QObject::connect(form.get(), &login_form_widget::do_save_login,
                         [this](std::string user, std::string pass) {
                             events.push_back("save " + user + "|" + pass);
                         });
        QObject::connect(form.get(), &login_form_widget::do_login,
                         [this](std::string user, std::string pass, std::string server) {
                             events.push_back("login " + user + "|" + pass + "|" + server);
                         });
        show_active(form.get());
    }

    morvek::test::temp_context temp;
    std::unique_ptr<login_form_widget> form;
    QLineEdit* email = nullptr;
    QLineEdit* password = nullptr;
    QCheckBox* remember = nullptr;
    QPushButton* login = nullptr;
    std::vector<std::string> events;
};

// events lists every signal expected from one click; focus is the placeholder of the field focused
// afterwards, or empty when the form was sent.
struct submit_case {
    const char* name;
    const char* email;
    const char* password;
    bool remember;
    std::vector<std::string> events;
    // Placeholder of the field that has the focus afterwards; empty when the form is sent.
    const char* focus;
};

class login_form_submit : public login_form_test,
                          public ::testing::WithParamInterface<submit_case> {};

// Log in always saves first, with the password only while remember is checked:
// "empty_email_not_remembered" saves "|" although the field holds "secret". Login is asked only
// with both fields filled, and the form then disables itself; otherwise focus goes to the first
// empty field, e-mail before password.
TEST_P(login_form_submit, stores_the_login_then_asks_only_when_complete)
{
    const auto& row = GetParam();
    email->setText(QString::fromUtf8(row.email));
    password->setText(QString::fromUtf8(row.password));
    remember->setChecked(row.remember);
    // Focus starts on the checkbox, so the focus check sees a move the form made and not one left
    // from the setup.
    remember->setFocus();

    QTest::mouseClick(login, Qt::LeftButton);

    EXPECT_EQ(events, row.events);
    // An empty focus text marks a row where the form is sent.
    const bool sent = *row.focus == '\0';
    EXPECT_EQ(form->isEnabled(), !sent);
    if (!sent) {
        EXPECT_EQ(focus_name(), QString::fromUtf8(row.focus));
    }
}

INSTANTIATE_TEST_SUITE_P(
    login_form, login_form_submit,
    ::testing::Values(
        submit_case{"both_empty", "", "", true, {"save |"}, "Master Account E-Mail"},
        submit_case{"empty_email", "", "secret", true, {"save |secret"}, "Master Account E-Mail"},
        submit_case{"empty_email_not_remembered", "", "secret", false, {"save |"},
                    "Master Account E-Mail"},
        submit_case{"empty_password", "me@example.org", "", true, {"save me@example.org|"},
                    "Master Account Password"},
        submit_case{"complete_remembered", "me@example.org", "secret", true,
                    {"save me@example.org|secret", "login me@example.org|secret|Quilmar Online"},
                    ""},
        submit_case{"complete_not_remembered", "me@example.org", "p\xc3\xa4ss", false,
                    {"save me@example.org|", "login me@example.org|p\xc3\xa4ss|Quilmar Online"},
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Return in the e-mail field saves and, with the password still empty, moves focus to the
// password; Return there saves again and logs in, three events in all.
TEST_F(login_form_test, return_in_either_field_submits)
{
    email->setText(QStringLiteral("me@example.org"));
    email->setFocus();
    QTest::keyClick(email, Qt::Key_Return);
    EXPECT_EQ(events, (std::vector<std::string>{"save me@example.org|"}));
    EXPECT_EQ(QApplication::focusWidget(), password);

    password->setText(QStringLiteral("secret"));
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.back(), "login me@example.org|secret|Quilmar Online");
    EXPECT_FALSE(form->isEnabled());
}

// Once sent, the disabled form ignores both a click and Return; set_saved_login enables it again.
TEST_F(login_form_test, a_disabled_form_sends_nothing_until_filled_again)
{
    email->setText(QStringLiteral("me@example.org"));
    password->setText(QStringLiteral("secret"));
    QTest::mouseClick(login, Qt::LeftButton);
    ASSERT_EQ(events.size(), 2u);

    QTest::mouseClick(login, Qt::LeftButton);
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(events.size(), 2u);

    form->set_saved_login();
    EXPECT_TRUE(form->isEnabled());
}

// user and pass are written to the configuration; remembered is whether the checkbox ends up
// checked, which in these rows follows from a stored password.
struct saved_login_case {
    const char* name;
    const char* user;
    const char* pass;
    bool remembered;
    const char* focus;
};

class login_form_saved : public login_form_test,
                         public ::testing::WithParamInterface<saved_login_case> {};

// The checkbox starts opposite to the expected state and focus starts on the button, so every
// check sees a change set_saved_login made; filling must emit no signal.
TEST_P(login_form_saved, fills_the_form_from_the_stored_login)
{
    const auto& row = GetParam();
    // A failed write would otherwise show up as a wrong fill.
    ASSERT_TRUE(temp.config().save_login(row.user, row.pass));
    form->setEnabled(false);
    remember->setChecked(!row.remembered);
    login->setFocus();

    form->set_saved_login();

    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(email->text(), QString::fromUtf8(row.user));
    EXPECT_EQ(password->text(), QString::fromUtf8(row.pass));
    EXPECT_EQ(remember->isChecked(), row.remembered);
    EXPECT_EQ(focus_name(), QString::fromUtf8(row.focus));
    EXPECT_TRUE(events.empty());
}

// Focus goes to the first empty field, and to the password when both are filled, as the last row
// shows.
INSTANTIATE_TEST_SUITE_P(
    login_form, login_form_saved,
    ::testing::Values(
        saved_login_case{"nothing_stored", "", "", false, "Master Account E-Mail"},
        saved_login_case{"name_only", "me@example.org", "", false, "Master Account Password"},
        saved_login_case{"name_and_password", "me@example.org", "secret", true,
                         "Master Account Password"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the https scheme and the paths of the links are checked, not their host.
TEST_F(login_form_test, password_is_hidden_and_links_lead_to_the_service)
{
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    const auto links = form->findChildren<morvek::widgets::link_label*>();
    ASSERT_EQ(links.size(), 2);
    EXPECT_TRUE(links[0]->text().contains(QStringLiteral("href=\"https://")));
    EXPECT_TRUE(links[0]->text().contains(QStringLiteral("/launcher/link/mcreate\"")));
    EXPECT_TRUE(links[1]->text().contains(QStringLiteral("/launcher/link/mforgot\"")));
}

// ---- guest form ---------------------------------------------------------------------------

struct guest_case {
    const char* name;
    const char* user;
    const char* pass;
    const char* focus; // empty when the form is sent
};

class guest_form_submit : public ::testing::TestWithParam<guest_case> {};

// do_login_guest is emitted only with both fields filled, and the form then disables itself;
// otherwise focus goes to the username when it is empty, else to the password.
TEST_P(guest_form_submit, asks_only_when_both_fields_are_filled)
{
    const auto& row = GetParam();
    morvek::test::temp_context temp;
    guest_form_widget form(temp.context());
    std::vector<std::string> sent;
    QObject::connect(&form, &guest_form_widget::do_login_guest,
                     [&sent](std::string user, std::string pass) { sent.push_back(user + "|" + pass); });
    show_active(&form);
    auto* user = field(&form, "Game Username");
    auto* pass = field(&form, "Game Password");
    ASSERT_TRUE(user && pass);
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    user->setText(QString::fromUtf8(row.user));
    pass->setText(QString::fromUtf8(row.pass));
    pass->setFocus();

    QTest::keyClick(pass, Qt::Key_Return);

    const bool sends = *row.focus == '\0';
    EXPECT_EQ(form.isEnabled(), !sends);
    if (sends) {
        EXPECT_EQ(sent, (std::vector<std::string>{std::string(row.user) + "|" + row.pass}));
    } else {
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(focus_name(), QString::fromUtf8(row.focus));
    }
}

INSTANTIATE_TEST_SUITE_P(
    guest_form, guest_form_submit,
    ::testing::Values(guest_case{"empty_name", "", "secret", "Game Username"},
                      guest_case{"both_empty", "", "", "Game Username"},
                      guest_case{"empty_password", "player1", "", "Game Password"},
                      guest_case{"complete", "player1", "secret", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The Guest Login button sends as Return does; reset enables the form again with both fields
// empty.
TEST(guest_form, the_button_submits_and_reset_reopens_the_form_empty)
{
    morvek::test::temp_context temp;
    guest_form_widget form(temp.context());
    int sent = 0;
    // The lambda takes no arguments; Qt connections may drop trailing signal arguments, so it
    // still connects.
    QObject::connect(&form, &guest_form_widget::do_login_guest, [&sent] { ++sent; });
    auto* user = field(&form, "Game Username");
    auto* pass = field(&form, "Game Password");
    user->setText(QStringLiteral("player1"));
    pass->setText(QStringLiteral("secret"));

    QTest::mouseClick(button(&form, QStringLiteral("Guest Login")), Qt::LeftButton);
    EXPECT_EQ(sent, 1);
    EXPECT_FALSE(form.isEnabled());
    EXPECT_EQ(form.title(), QStringLiteral("Guest Access"));

    form.reset();
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(user->text().isEmpty());
    EXPECT_TRUE(pass->text().isEmpty());
}

// ---- account panel ------------------------------------------------------------------------

class account_info_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel = std::make_unique<account_info_widget>(temp.context());
        // The greeting is the one label without text before anybody signs in.
        greeting = child_with<QLabel>(panel.get(),
                                      [](QLabel* label) { return label->text().isEmpty(); });
        // The buttons are looked up before anybody signs in; the tests that need them assert on
        // them first.
        logout = button(panel.get(), QStringLiteral("Log out"));
        // The server button is found as the push button that has a menu.
        servers = child_with<QPushButton>(panel.get(), [](QPushButton* b) { return b->menu(); });
    }

    // optioninfo holds the server profiles the panel's menu is built from.
    morvek::core::optioninfo& options() { return *temp.context()->optioninfo(); }

    QList<QAction*> server_actions() const { return servers->menu()->actions(); }

    morvek::test::temp_context temp;
    std::unique_ptr<account_info_widget> panel;
    QLabel* greeting = nullptr;
    QPushButton* logout = nullptr;
    QPushButton* servers = nullptr;
};

// accounts only sets how many game ids are passed; their values play no part here.
struct user_case {
    const char* name;
    const char* email;
    const char* display_name;
    std::size_t accounts;
    const char* greeting;
};

class account_info_user : public account_info_test,
                          public ::testing::WithParamInterface<user_case> {};

// A greeting needs the display name with an e-mail or at least one account: "neither" leaves it
// empty and log out disabled. An empty e-mail keeps its brackets, shown as "[]" with no isolate
// marks inside.
TEST_P(account_info_user, greets_and_offers_log_out_only_when_signed_in)
{
    const auto& row = GetParam();
    ASSERT_TRUE(greeting && logout);
    EXPECT_FALSE(logout->isEnabled()) << "nobody is signed in at first";

    panel->set_user(row.email, row.display_name,
                    std::vector<account_list::GameID>(row.accounts));

    EXPECT_EQ(greeting->text(), QString::fromUtf8(row.greeting));
    EXPECT_EQ(logout->isEnabled(), *row.greeting != '\0');
}

INSTANTIATE_TEST_SUITE_P(
    account_info, account_info_user,
    ::testing::Values(
        // The server's texts stand between U+2068 and U+2069, isolated for direction.
        user_case{"email_and_accounts", "me@example.org", "Me", 2,
                  "Hello, \u2068Me\u2069 [\u2068me@example.org\u2069]"},
        user_case{"email_without_accounts", "me@example.org", "Me", 0,
                  "Hello, \u2068Me\u2069 [\u2068me@example.org\u2069]"},
        user_case{"accounts_without_email", "", "Me", 1, "Hello, \u2068Me\u2069 []"},
        user_case{"neither", "", "Me", 0, ""},
        user_case{"markup_in_the_name_is_text", "me@example.org", "<b>Me</b>", 0,
                  "Hello, \u2068<b>Me</b>\u2069 [\u2068me@example.org\u2069]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(account_info_test, shows_the_display_name_as_plain_text)
{
    // Plain text makes markup in a display name show as written, as the markup row expects.
    EXPECT_EQ(greeting->textFormat(), Qt::PlainText);
}

// ---- the greeting's order on screen, with texts of either direction from the server

// Where each character of a text is drawn in the font: its line, then the left edge of its glyph.
// Characters that draw nothing (the direction controls, a paragraph's end) have no place.
std::vector<std::optional<std::pair<int, qreal>>> drawn_places(const QString& text, const QFont& font)
{
    // Each line is given a width of 1e6, so the text stays on one line unless it forces a break;
    // places are compared by line first, then by x.
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(1e6);
    }
    layout.endLayout();
    // One slot per UTF-16 unit, so the indices match the QString indices greeting_pieces cuts by.
    std::vector<std::optional<std::pair<int, qreal>>> places(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].category() == QChar::Other_Format || text[i].direction() == QChar::DirB) continue;
        // glyphRuns over one character gives the run that draws it; the x of its first glyph is
        // taken as the character's left edge, and a character with no glyph keeps no place.
        const auto runs = layout.glyphRuns(static_cast<int>(i), 1);
        if (runs.isEmpty() || runs.first().positions().isEmpty()) continue;
        const QTextLine line = layout.lineForTextPosition(static_cast<int>(i));
        // std::pair compares the line first and x second, so sorted places read line by line, each
        // from left to right.
        places[static_cast<std::size_t>(i)] = std::pair{line.lineNumber(), runs.first().positions().first().x()};
    }
    return places;
}

// One piece of the greeting as laid out: what it is and where its characters are drawn.
struct drawn_piece {
    QString name;
    std::vector<std::pair<int, qreal>> places;
    // Whether the piece must read from left to right by itself.
    bool forwards;
};

// The greeting cut into its pieces, in the order they are written: "Hello, ", the name, " [", the
// e-mail, "]". The cut goes by our own texts around them, which the rows' names and e-mails do not
// hold, so whatever else the panel puts around a text of the server's belongs to that text.
std::vector<drawn_piece> greeting_pieces(const QLabel& greeting, bool email_reads_forwards)
{
    const QString text = greeting.text();
    const qsizetype name_at = QStringLiteral("Hello, ").size();
    const qsizetype open_at = text.lastIndexOf(QStringLiteral(" ["));
    const qsizetype close_at = text.size() - 1;
    // Text not shaped as a greeting fails here and gives no pieces, which the caller's size check
    // of 5 reports again.
    if (!text.startsWith(QStringLiteral("Hello, ")) || open_at < name_at || !text.endsWith(u']')) {
        ADD_FAILURE() << "not a greeting: " << text.toStdString();
        return {};
    }
    // Each tuple holds a name for messages, the range of indices from its start up to but not
    // including its end, and whether the piece must read left to right; the name never has to, our
    // own texts always do.
    const std::vector<std::tuple<const char*, qsizetype, qsizetype, bool>> cuts{
        {"\"Hello, \"", 0, name_at, true},
        {"the name", name_at, open_at, false},
        {"\" [\"", open_at, open_at + 2, true},
        {"the e-mail", open_at + 2, close_at, email_reads_forwards},
        {"\"]\"", close_at, text.size(), true}};
    const auto places = drawn_places(text, greeting.font());
    std::vector<drawn_piece> pieces;
    for (const auto& [name, from, to, forwards] : cuts) {
        drawn_piece piece{QString::fromUtf8(name), {}, forwards};
        for (qsizetype i = from; i < to; ++i) {
            // Characters with no place, the controls and separators, are dropped, so a piece may
            // end up with no places.
            if (const auto& place = places[static_cast<std::size_t>(i)]) piece.places.push_back(*place);
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

struct greeting_direction_case {
    const char* name;
    const char* display_name;
    const char* email;
    // False where the e-mail turns itself round: that is its own affair, as long as it stays in its place.
    bool email_reads_forwards;
};

// gtest prints the row by its name instead of a byte dump of the struct.
void PrintTo(const greeting_direction_case& row, std::ostream* out)
{
    *out << row.name;
}

class account_info_greeting_direction : public account_info_test,
                                        public ::testing::WithParamInterface<greeting_direction_case> {};

// Each of our own pieces must read left to right with no two characters at one place, and every
// piece must be drawn wholly before the next one, comparing line then x. A direction control
// inside the name or e-mail may thus reorder only that text.
TEST_P(account_info_greeting_direction, each_text_of_the_server_reorders_only_itself)
{
    const auto& row = GetParam();
    panel->set_user(row.email, row.display_name, {});
    // ensurePolished applies the style sheet's font before drawn_places reads greeting.font(), so
    // the places use the font the label draws with.
    greeting->ensurePolished();

    const auto pieces = greeting_pieces(*greeting, row.email_reads_forwards);
    ASSERT_EQ(pieces.size(), 5U);
    for (const auto& piece : pieces) {
        if (!piece.forwards) continue;
        // is_sorted alone accepts equal places; adjacent_find then rejects two characters drawn at
        // the same place.
        EXPECT_TRUE(std::ranges::is_sorted(piece.places) && std::ranges::adjacent_find(piece.places) == piece.places.end())
            << piece.name.toStdString() << " does not read from left to right in "
            << greeting->text().toStdString();
    }
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const auto& before = pieces[i - 1].places;
        const auto& after = pieces[i].places;
        // A piece with nothing drawn has no places to compare.
        if (before.empty() || after.empty()) continue;
        // Comparing the greatest place before with the least place after: with pairs, a later line
        // always counts as after, whatever its x.
        EXPECT_LT(std::ranges::max(before), std::ranges::min(after))
            << pieces[i - 1].name.toStdString() << " is not drawn wholly before " << pieces[i].name.toStdString()
            << " in " << greeting->text().toStdString();
    }
}

// The rows put right-to-left letters, overrides, isolates left open, a surplus closing isolate and
// a paragraph separator into the name or the e-mail; only an e-mail that turns itself round is
// excused from reading forwards.
INSTANTIATE_TEST_SUITE_P(
    account_info, account_info_greeting_direction,
    ::testing::Values(
        greeting_direction_case{"left_to_right_texts", "Player One", "me@example.org", true},
        greeting_direction_case{"right_to_left_name", "\u05E9\u05DC\u05D5\u05DD", "me@example.org", true},
        greeting_direction_case{"right_to_left_override_in_the_name", "\u202EPlayer", "me@example.org", true},
        greeting_direction_case{"right_to_left_override_in_the_e_mail", "Player", "\u202Eme@example.org", false},
        greeting_direction_case{"name_closing_more_isolates_than_it_opens", "\u2069\u202EPlayer", "me@example.org",
                                true},
        greeting_direction_case{"paragraph_separator_in_the_name", "Pla\u2029\u202Eyer", "me@example.org", true},
        greeting_direction_case{"right_to_left_isolate_left_open_in_the_name", "\u05E9\u05DC\u05D5\u05DD\u2067abc",
                                "me@example.org", true},
        greeting_direction_case{"left_to_right_isolate_left_open_in_the_name", "\u05E9\u05DC\u05D5\u05DD\u2066abc",
                                "me@example.org", true},
        greeting_direction_case{"isolate_left_open_in_the_e_mail", "Player", "\u05E9\u2067me@example.org", false}),
    [](const auto& info) { return std::string(info.param.name); });

// With no current profile, set_servers selects the first: its action is checked, it becomes
// current, and the button reads "Server: " followed by its name.
TEST_F(account_info_test, without_a_current_server_the_first_one_is_selected)
{
    options().add_profile("Second", "arg2", "web2.example.org", "client2.exe", "");
    // current_profile is a weak pointer; expired means no server is chosen yet.
    ASSERT_TRUE(options().current_profile().expired());

    panel->set_servers();

    const auto actions = server_actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QString::fromStdString(options().profiles()[0]->name));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Second"));
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());
    EXPECT_EQ(options().current_profile().lock(), options().profiles()[0]);
    EXPECT_EQ(servers->text(),
              QStringLiteral("Server: ") + QString::fromStdString(options().profiles()[0]->name));
}

// A current profile found in the list is kept as it stands and not selected again, so the profile
// argument changed after its selection survives.
TEST_F(account_info_test, the_current_server_is_checked_and_kept)
{
    options().add_profile("Second", "arg2", "web2.example.org", "client2.exe", "");
    const auto second = options().profiles()[1];
    options().select_profile(second);
    temp.config().set_profile_argument("changed meanwhile");

    panel->set_servers();

    const auto actions = server_actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_FALSE(actions[0]->isChecked());
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_EQ(options().current_profile().lock(), second);
    EXPECT_EQ(temp.config().profile_argument(), "changed meanwhile") << "nothing was selected";
    EXPECT_EQ(servers->text(), QStringLiteral("Server: Second"));
}

// select_profile refuses a profile that is not in the list, so the current one stays expired and
// set_servers falls back to the first.
TEST_F(account_info_test, a_current_server_missing_from_the_list_gives_way_to_the_first)
{
    options().add_profile("Second", "arg2", "web2.example.org", "client2.exe", "");
    options().select_profile(std::make_shared<morvek::core::server_profile>());
    ASSERT_TRUE(options().current_profile().expired()) << "a foreign profile is refused";

    panel->set_servers();

    EXPECT_TRUE(server_actions()[0]->isChecked());
    EXPECT_EQ(options().current_profile().lock(), options().profiles()[0]);
}

// Triggering an action selects its profile every time, the current one too, which writes the
// profile argument "arg2" again.
TEST_F(account_info_test, choosing_a_server_selects_it_also_when_already_chosen)
{
    options().add_profile("Second", "arg2", "web2.example.org", "client2.exe", "");
    panel->set_servers();
    auto actions = server_actions();

    actions[1]->trigger();
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_FALSE(actions[0]->isChecked());
    EXPECT_EQ(options().current_profile().lock(), options().profiles()[1]);
    EXPECT_EQ(temp.config().profile_argument(), "arg2");
    EXPECT_EQ(servers->text(), QStringLiteral("Server: Second"));

    temp.config().set_profile_argument("changed meanwhile");
    actions[1]->trigger();
    EXPECT_EQ(temp.config().profile_argument(), "arg2") << "the same server is selected again";
}

// A second set_servers rebuilds the menu; the new actions must form one exclusive group, or
// checking the second would leave the first checked as well.
TEST_F(account_info_test, building_the_menu_again_replaces_it)
{
    panel->set_servers();
    options().add_profile("Second", "arg2", "web2.example.org", "client2.exe", "");
    panel->set_servers();

    const auto actions = server_actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isChecked());
    actions[1]->trigger();
    EXPECT_FALSE(actions[0]->isChecked()) << "the new actions form one exclusive group";
}

// ---- the server menu, as the eye sees it

// The entry's background and the colour of its text, read from a picture of the open menu: the
// band across the entry's middle, where the letters are and neither the entry's borders nor the
// menu's frame are, holds mostly background; the text is the colour that stands out most from it.
struct entry_colours {
    QColor background;
    QColor text;
};

// Reads from a grab of the menu the entry's rectangle, 2 pixels in from each side, over the five
// rows around its middle. The most frequent pixel is taken as background and the one of greatest
// contrast with it as text; if every pixel is equal, text equals background.
entry_colours colours_of(QMenu* menu, QAction* entry)
{
    const QRect area = menu->actionGeometry(entry).adjusted(2, 0, -2, 0);
    const QImage picture = menu->grab().toImage();
    std::map<QRgb, int> counts;
    const int middle = area.center().y();
    for (int y = middle - 2; y <= middle + 2; ++y) {
        for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y)];
    }
    // max_element keeps the first of equal counts, so a tie goes to the smaller QRgb value, the
    // map's order.
    const QColor background = std::ranges::max_element(counts, {}, [](const auto& c) { return c.second; })->first;
    QColor text = background;
    for (const auto& [colour, count] : counts) {
        if (contrast(colour, background) > contrast(text, background)) text = colour;
    }
    return {background, text};
}

// background is the entry background the row expects: the list colour for a plain entry, the
// chosen-entry colour under the mouse.
struct menu_entry_case {
    const char* name;
    bool under_mouse;
    // The combo boxes' lists in the box style sheet: their background and that of the chosen entry.
    QColor background;
};

class account_info_menu : public account_info_test,
                          public ::testing::WithParamInterface<menu_entry_case> {};

TEST_P(account_info_menu, entries_read_as_the_combo_box_lists_do)
{
    const auto& row = GetParam();
    options().add_profile("Second", "arg2", "web2.example.org", "client2.exe", "");
    panel->set_servers();
    panel->set_user("me@example.org", "Me", {});
    show_active(panel.get());
    QMenu* menu = servers->menu();
    menu->popup(servers->mapToGlobal(QPoint(0, servers->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, morvek::test::must_happen_within_ms));
    // The second server is not checked: nothing but its name is drawn on its entry.
    QAction* entry = server_actions().at(1);
    // A null active action draws the entry in its plain state, the entry itself draws it as under
    // the mouse.
    menu->setActiveAction(row.under_mouse ? entry : nullptr);

    const auto seen = colours_of(menu, entry);
    menu->close();

    // The least contrast WCAG asks of body text.
    EXPECT_GE(contrast(seen.text, seen.background), 4.5)
        << "text " << seen.text.name().toStdString() << " on " << seen.background.name().toStdString();
    // The background must equal the row's colour exactly; comparing the #rrggbb names prints
    // readable values on failure.
    EXPECT_EQ(seen.background.name().toStdString(), row.background.name().toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    account_info, account_info_menu,
    ::testing::Values(menu_entry_case{"entry", false, QColor(60, 62, 110)},
                      menu_entry_case{"entry_under_the_mouse", true, QColor(45, 49, 91)}),
    [](const auto& info) { return std::string(info.param.name); });

// Log out is a button and account creation a QAction found as the panel's first QAction child;
// each emits its own signal exactly once.
TEST_F(account_info_test, log_out_and_game_account_creation_are_requested)
{
    int logouts = 0;
    int creations = 0;
    QObject::connect(panel.get(), &account_info_widget::do_logout, [&logouts] { ++logouts; });
    QObject::connect(panel.get(), &account_info_widget::do_create_game_account,
                     [&creations] { ++creations; });
    panel->set_user("me@example.org", "Me", {});

    QTest::mouseClick(logout, Qt::LeftButton);
    auto* create = panel->findChild<QAction*>();
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create->text(), QStringLiteral("Create new Game Account"));
    create->trigger();

    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(creations, 1);
}

// ---- the forms by keyboard, in the program's window

// The window as the program shows it, and which of its forms is walked from which field.
struct keyboard_case {
    // signed_in picks the form: false the login form, true the guest form on its tab.
    const char* name;
    bool signed_in;
    const char* first_field;
    // The form's own controls as the Tab key reaches them from the first field.
    QStringList form_stops;
};

void PrintTo(const keyboard_case& row, std::ostream* out)
{
    *out << row.name;
}

class forms_by_keyboard : public ::testing::TestWithParam<keyboard_case> {
protected:
    // The configuration is loaded before the whole launcher window is built through the test
    // support, and the window is shown active so that Tab moves focus at all.
    void SetUp() override
    {
        temp.config().load();
        window = morvek::test::build_launcher_window(temp.context());
        show_active(window.window.get());
    }

    // The form the case walks: the login form, or the guest form on its tab.
    QWidget* show_form(const keyboard_case& row) const
    {
        if (!row.signed_in) {
            window.show_login();
            return window.login_form;
        }
        window.show_signed_in();
        // The guest form lives on a tab of the list tabs; it is made current so its controls are
        // shown.
        window.list_tabs->tabs()->setCurrentWidget(window.guest_form);
        return window.guest_form;
    }

    morvek::test::temp_context temp;
    morvek::test::launcher_window window;
};

// Walks the focus with Tab from the form's first field until it returns, then with Shift+Tab.
// Every control must be stopped at once, the form's own stops must match the row in order, and the
// backward stops must be the forward ones reversed.
TEST_P(forms_by_keyboard, tab_and_shift_tab_walk_every_control_and_each_shows_its_focus)
{
    const auto& row = GetParam();
    QWidget* form = show_form(row);
    QWidget* main = window.window.get();
    // The walk starts only once no page is fading, so it sees the page as it finally stands.
    ASSERT_TRUE(morvek::test::ui::wait_until([main] { return morvek::test::ui::settled(main); }));
    QLineEdit* first = field(form, row.first_field);
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), first);

    const auto forward = walk_focus(main, Qt::Key_Tab);
    ASSERT_TRUE(forward.came_back) << "Tab never came back to the first field: " << forward.names();
    // Duplicates are found by sorting the pointers; two equal neighbours mean one control was
    // stopped at twice.
    std::vector<QWidget*> sorted(forward.stops.begin(), forward.stops.end());
    std::ranges::sort(sorted);
    EXPECT_TRUE(std::ranges::adjacent_find(sorted) == sorted.end())
        << "a control takes more than one stop: " << forward.names();
    // The first field is placed first by hand, then the forward stops inside the form follow in
    // walk order, to compare with form_stops.
    QStringList in_form{control_name(first)};
    for (const auto& stop : forward.stops) {
        if (stop && form->isAncestorOf(stop)) in_form << control_name(stop);
    }
    EXPECT_EQ(in_form, row.form_stops);

    // The same controls the other way round.
    const auto backward = walk_focus(main, Qt::Key_Backtab);
    EXPECT_TRUE(backward.came_back) << "Shift+Tab never came back to the first field: " << backward.names();
    if (backward.came_back) {
        // The comparison is by pointer and covers the whole walk, the controls outside the form
        // included.
        const std::vector<QPointer<QWidget>> reversed(forward.stops.rbegin(), forward.stops.rend());
        EXPECT_EQ(backward.stops, reversed) << "Tab: " << forward.names() << "\nShift+Tab: " << backward.names();
    }

    // Every stop is on screen and looks plainly otherwise once the focus has left it.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    // Focus is cleared first, so every check that follows sees no control focused.
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    for (const auto& stop : forward.stops) {
        ASSERT_NE(stop, nullptr);
        // A non-empty visible region means some part of the stop is left uncovered and can be
        // painted.
        EXPECT_TRUE(stop->isVisible() && !stop->visibleRegion().isEmpty()) << control_name(stop).toStdString();
    }
    EXPECT_EQ(ui::focus_not_shown_plainly(forward), QStringList{}) << "shown faintly or not at all on the way forward";
    EXPECT_EQ(ui::focus_not_shown_plainly(backward), QStringList{}) << "shown faintly or not at all on the way back";
}

// The stop names are placeholders for fields and the shown texts for the buttons, checkbox and
// links, as the lists of the rows show.
INSTANTIATE_TEST_SUITE_P(
    program_window, forms_by_keyboard,
    ::testing::Values(keyboard_case{"login_form",
                                    false,
                                    "Master Account E-Mail",
                                    {"Master Account E-Mail", "Master Account Password", "Log in",
                                     "Remember me", "Need a Master Account?", "Forgot your password?"}},
                      keyboard_case{"guest_form",
                                    true,
                                    "Game Username",
                                    {"Game Username", "Game Password", "Guest Login",
                                     "About guest accounts\u2026"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
