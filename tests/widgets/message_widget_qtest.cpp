/*
 * Checks message_widget, a panel with a title, a text, up to two optional buttons and an optional
 * picture or animation. The first button raises confirmed and the second raises dismissed, and
 * both carry the id stored in the widget's "uuid" property. The key tests build every pairing of
 * button set and key from two small tables and derive the expected signal in the data function.
 * The other tests inspect the child labels and buttons the constructor creates.
 */
#include "widgets/src/message_widget.h"

#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <string>

using namespace morvek::widgets;

namespace {

// Which signal, if any, a key press should raise.
enum class answer { none, confirmed, dismissed };

// Gives a button label only when that button should exist; a missing label means no button.
std::optional<std::string> label_if(bool present, const char* text)
{
    return present ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace

// Registers answer with the meta-type system so it can be a QTest data column and go through
// QFETCH.
Q_DECLARE_METATYPE(answer)

class message_widget_test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keys_answer_with_the_buttons_there_are_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::addColumn<int>("key");
        QTest::addColumn<answer>("expected");
        const struct
        {
            const char* name;
            bool first;
            bool second;
        } buttons[] = {{"first", true, false}, {"second", false, true}, {"both", true, true}, {"none", false, false}};
        const struct
        {
            const char* name;
            Qt::Key key;
        } keys[] = {{"return", Qt::Key_Return}, {"enter", Qt::Key_Enter}, {"space", Qt::Key_Space}, {"escape", Qt::Key_Escape}};
        // 4 button sets times 4 keys gives 16 rows.
        for (const auto& button : buttons) {
            for (const auto& key : keys) {
                answer expected = answer::none;
                const bool cancel = key.key == Qt::Key_Escape;
                // With both buttons, Escape dismisses and every other key confirms. With one
                // button every key answers with that button, Escape and Space included, and with
                // none no key answers.
                if (button.first && button.second) expected = cancel ? answer::dismissed : answer::confirmed;
                else if (button.first) expected = answer::confirmed;
                else if (button.second) expected = answer::dismissed;
                QTest::addRow("%s button, %s", button.name, key.name)
                    << button.first << button.second << int(key.key) << expected;
            }
        }
    }

    void keys_answer_with_the_buttons_there_are()
    {
        QFETCH(bool, first);
        QFETCH(bool, second);
        QFETCH(int, key);
        QFETCH(answer, expected);
        message_widget message("Title", "Text", label_if(first, "Yes"), label_if(second, "No"));
        const auto id = QUuid::createUuid();
        // The id is set as the "uuid" property, and the signals must send it back.
        message.setProperty("uuid", id);
        QSignalSpy confirmed(&message, &message_widget::confirmed);
        QSignalSpy dismissed(&message, &message_widget::dismissed);

        // Modifiers are not looked at.
        QTest::keyClick(&message, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(confirmed.count(), expected == answer::confirmed ? 1 : 0);
        QCOMPARE(dismissed.count(), expected == answer::dismissed ? 1 : 0);
        // Picks the spy that should have fired; when neither should fire, the next line skips the
        // id check.
        const QSignalSpy& answered = expected == answer::confirmed ? confirmed : dismissed;
        if (expected != answer::none) QCOMPARE(answered.at(0).at(0).value<QUuid>(), id);
    }

    void buttons_answer_in_order_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::newRow("first only") << true << false;
        QTest::newRow("second only") << false << true;
        QTest::newRow("both") << true << true;
        QTest::newRow("none") << false << false;
    }

    void buttons_answer_in_order()
    {
        QFETCH(bool, first);
        QFETCH(bool, second);
        message_widget message("Title", "Text", label_if(first, "Retry"), label_if(second, "Close"));
        QSignalSpy confirmed(&message, &message_widget::confirmed);
        QSignalSpy dismissed(&message, &message_widget::dismissed);
        const auto buttons = message.findChildren<QPushButton*>();
        // A button exists only for each label given.
        QCOMPARE(buttons.size(), int(first) + int(second));
        for (auto* button : buttons) {
            // Buttons are identified by their text, so the loop does not depend on the order
            // findChildren returns them in.
            const bool is_first = button->text() == "Retry";
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(confirmed.count(), is_first ? 1 : 0);
            QCOMPARE(dismissed.count(), is_first ? 0 : 1);
            // The spies are cleared after each button so the next click is counted from zero.
            confirmed.clear();
            dismissed.clear();
        }
        // Without an id of its own a message answers with the null id.
        if (!buttons.isEmpty()) {
            buttons.front()->click();
            const QSignalSpy& answered = first ? confirmed : dismissed;
            QCOMPARE(answered.at(0).at(0).value<QUuid>(), QUuid());
        }
    }

    void text_title_and_focus()
    {
        message_widget message("Initializing...", "Please wait...");
        // StrongFocus lets the message take the keyboard by Tab or click, which the key answers
        // above depend on.
        QCOMPARE(message.focusPolicy(), Qt::StrongFocus);
        QCOMPARE(message.title_label()->text(), QString("Initializing..."));
        const auto labels = message.findChildren<QLabel*>();
        const bool has_text = std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
            return label->text() == "Please wait..." && label->alignment() == Qt::AlignCenter;
        });
        QVERIFY(has_text);
        QVERIFY(message.findChildren<QPushButton*>().isEmpty());
    }

    void animation_goes_before_the_picture()
    {
        auto animation = std::make_unique<QMovie>(":/Icon64");
        QVERIFY(animation->isValid());
        auto* movie = animation.get();
        // Both a pixmap and an animation are given; the label that shows the animation must hold
        // this exact movie and have started it.
        message_widget message("About", "Text", std::string("Ok"), std::nullopt,
                               std::make_unique<QPixmap>(":/IconMale"), std::move(animation));
        const auto labels = message.findChildren<QLabel*>();
        const auto picture = std::find_if(labels.begin(), labels.end(), [](QLabel* label) { return label->movie() != nullptr; });
        QVERIFY(picture != labels.end());
        QCOMPARE((*picture)->movie(), movie);
        QCOMPARE(movie->state(), QMovie::Running);
    }

    void picture_without_animation()
    {
        message_widget message("About", "Text", std::string("Ok"), std::nullopt,
                               std::make_unique<QPixmap>(":/IconMale"), nullptr);
        const auto labels = message.findChildren<QLabel*>();
        const bool has_picture = std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
            // 16 by 16 is the size of the IconMale resource, checked in the pictures test, so this
            // finds the picture's label.
            return label->pixmap().size() == QSize(16, 16);
        });
        QVERIFY(has_picture);
    }
};

QTEST_MAIN(message_widget_test)
#include "message_widget_qtest.moc"
