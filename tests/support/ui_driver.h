#pragma once

#include "support/wait_bounds.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QTimer;

namespace morvek::widgets {
class message_widget;
class stack_widget;
} // namespace morvek::widgets

// Drives the real user interface the way a user does: widgets are found by the texts on screen,
// typed into and clicked, and every wait is bounded. Offscreen is enough (QT_QPA_PLATFORM).
namespace morvek::test::ui {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds default_timeout = must_happen_within;

// Runs the event loop until the condition holds or the time is up; true when it held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = default_timeout);

// A widget is on screen when it and all its parents are visible; a page fading in counts.
bool on_screen(const QWidget* widget);
// Nothing below the root is changing pages: no page stack is between two pages and no page is
// still fading in or out. A picture of the root then shows the pages it names, whole.
bool settled(const QWidget* root);

// Texts are compared without "&" mnemonics. Null when there is none on screen.
QAbstractButton* button(const QWidget* root, const QString& text);
// Line edits by their placeholder text.
QLineEdit* line_edit(const QWidget* root, const QString& placeholder);

// Waits until an enabled button with the text is on screen, then clicks it. False on timeout.
bool click(const QWidget* root, const QString& text,
           std::chrono::milliseconds timeout = default_timeout);
// Waits for a tab with the text in a tab bar on screen and clicks it.
bool select_tab(const QWidget* root, const QString& text,
                std::chrono::milliseconds timeout = default_timeout);
// Waits for a cell showing the text in a list or table on screen, clicks it (selecting its
// row) and, when asked, double-clicks it.
bool click_cell(const QWidget* root, const QString& text, bool double_click = false,
                std::chrono::milliseconds timeout = default_timeout);
// Waits for the line edit, clears it and types the text key by key.
bool type_into(const QWidget* root, const QString& placeholder, const QString& text,
               std::chrono::milliseconds timeout = default_timeout);
// Sends one key press and release to the widget that has the keyboard focus in the window (or
// to the window itself).
void press_key(QWidget* window, int key);

// ---- the keyboard's focus

// A control as the user knows it: its text, a field by its placeholder, a tab bar by its current tab.
QString control_name(const QWidget* control);

// What a control looks like in its window, where the user sees it: over the panels and the window's
// picture behind it.
QImage picture_in_window(const QWidget* control);

// Where the keyboard's focus goes, key after key, from the control that has it until it comes back
// there; the stops are in the order the key reached them. Stops at a bound far above any window's
// controls when it never comes back.
struct focus_walk {
    QPointer<QWidget> start;
    // What the start looked like with the focus, before the first key.
    QImage start_picture;
    std::vector<QPointer<QWidget>> stops;
    // What each stop looked like while it had the focus.
    std::vector<QImage> pictures;
    bool came_back = false;

    // The stops one after the other; a control that keeps the focus is named once, with its count.
    std::string names() const;
};

focus_walk walk_focus(QWidget* window, Qt::Key key);

// WCAG's contrast ratio of two colours: 1 for equal ones, 21 for black on white.
double contrast(const QColor& a, const QColor& b);

// How plainly a control shows the focus: the pixels of its picture with the focus that stand out from
// the same pixels without it by at least WCAG's 3:1, the contrast that a focus indicator and any
// other part of a control that must be seen should have against what is beside it. A one-unit
// change of a colour stands out by about 1.01:1, the faint fills that some controls showed by 1.3:1.
int pixels_showing_focus(const QImage& focused, const QImage& unfocused);

// A plain focus changes at least this many pixels by that contrast: half a ring one pixel wide round
// the smallest part of a control that shows the focus, a slider's 12 x 18 handle (56 pixels, of
// which its round corners draw some at part strength), so that other fonts and styles keep a
// margin. A text cursor alone (some 15 pixels) stays below it.
inline constexpr int plain_focus_pixels = 24;

// The controls of a walk, its start first, that did not show plainly that they had the focus,
// compared with how they look now that the focus has left them; each with its count of pixels.
QStringList focus_not_shown_plainly(const focus_walk& walk);

// Every label, button, text box and tab text on screen below the root, one a line: for failure messages
// and for "is this text shown" checks.
QStringList texts_on_screen(const QWidget* root);
bool shows_text(const QWidget* root, const QString& text);

// The message page the stack shows now (null when the page is no message), and its title and
// text.
widgets::message_widget* current_message(const widgets::stack_widget* stack);
QString message_title(const widgets::message_widget* message);
QString message_text(const widgets::message_widget* message);
// Waits until the stack shows a message with this title; its text goes to text_out.
bool wait_for_message(const widgets::stack_widget* stack, const QString& title,
                      QString* text_out = nullptr,
                      std::chrono::milliseconds timeout = default_timeout);

// Collects the addresses the program hands to the desktop (browser and file browser) while it
// lives, instead of opening anything: https, http and file addresses.
class url_capture : public QObject {
    Q_OBJECT

public:
    url_capture();
    ~url_capture() override;
    url_capture(const url_capture&) = delete;
    url_capture& operator=(const url_capture&) = delete;

    std::vector<QUrl> urls() const;
    void clear();
    // Waits until count addresses have arrived.
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout = default_timeout) const;

public Q_SLOTS:
    void open(const QUrl& url);

private:
    mutable std::mutex mutex_;
    std::vector<QUrl> urls_;
};

// Answers modal dialogs (file dialogs, message boxes) that a later action opens, since their
// nested event loop does not return to the test: each time one shows up, the handler gets it.
// Polls with a timer; stops with the object.
class modal_answerer : public QObject {
    Q_OBJECT

public:
    using handler = std::function<void(QWidget* dialog)>;

    explicit modal_answerer(handler on_dialog);
    ~modal_answerer() override;

    int answered() const { return answered_; }
    // Titles of the dialogs answered so far.
    const QStringList& titles() const { return titles_; }

private:
    void poll();

    handler on_dialog_;
    QTimer* timer_;
    QWidget* last_ = nullptr;
    int answered_ = 0;
    QStringList titles_;
};

// A file dialog handler: chooses this file and accepts, or rejects when the path is empty.
modal_answerer::handler save_file_as(const QString& path);

} // namespace morvek::test::ui

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
