/*
 * Drives the widgets under test the way a user would: it finds visible controls by their displayed
 * text, placeholder or cell contents, waits in the event loop until they can be used, and then
 * sends real mouse and key events through QTest. Every lookup goes through on_screen_children,
 * which scans either one root or every top-level window. Every wait goes through wait_until, so a
 * lookup is retried while pages are still being built or animated. The focus helpers record a walk
 * of focus stops with a picture of each, then compare those pictures with fresh grabs using the
 * WCAG contrast ratio. url_capture and modal_answerer take over desktop URL opening and modal
 * dialogs, whose nested event loops would otherwise keep control from returning to the test.
 */
#include "support/ui_driver.h"

#include "widgets/src/message_widget.h"
#include "widgets/src/stack_widget.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTabBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace morvek::test::ui {
namespace {

// Every '&' is removed, so "&Save" compares equal to "Save"; an escaped "&&" disappears completely
// rather than becoming a single '&'.
QString plain(QString text)
{
    return text.remove('&');
}

// Visible widgets of the wanted type: the root itself when it is one, then all of its descendants.
// Callers take the first match, so this scan order decides which of two equal texts wins.
template <typename Widget>
QList<Widget*> on_screen_children(const QWidget* root)
{
    QList<Widget*> found;
    const auto add = [&found](QWidget* top) {
        if (auto* self = qobject_cast<Widget*>(top); self != nullptr && on_screen(self)) found.push_back(self);
        for (auto* child : top->findChildren<Widget*>()) {
            if (on_screen(child)) found.push_back(child);
        }
    };
    if (root != nullptr) {
        // The cast only feeds the lambda's non-const parameter; callers receive mutable pointers
        // because they go on to drive the widgets.
        add(const_cast<QWidget*>(root));
    } else {
        for (auto* top : QApplication::topLevelWidgets()) add(top);
    }
    return found;
}

} // namespace

// The timeout is narrowed to int milliseconds for QTest.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // Runs the events, deferred deletions included, and checks again after each pass.
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

bool on_screen(const QWidget* widget)
{
    return widget != nullptr && widget->isVisible();
}

bool settled(const QWidget* root)
{
    // A missing root never counts as settled, so a wait on it keeps going until the root exists.
    if (root == nullptr) return false;
    for (const auto* stack : root->findChildren<widgets::stack_widget*>()) {
        if (stack->in_transition()) return false;
    }
    // A fade in ends a little after the stack's own transition.
    for (const auto* animation : root->findChildren<QPropertyAnimation*>()) {
        if (animation->state() == QAbstractAnimation::Running) return false;
    }
    return true;
}

// Disabled buttons are returned as well; click adds the enabled check itself.
QAbstractButton* button(const QWidget* root, const QString& text)
{
    for (auto* candidate : on_screen_children<QAbstractButton>(root)) {
        if (plain(candidate->text()) == text) return candidate;
    }
    return nullptr;
}

// The placeholder must match exactly; unlike button texts, no mnemonic stripping is done here.
QLineEdit* line_edit(const QWidget* root, const QString& placeholder)
{
    for (auto* candidate : on_screen_children<QLineEdit>(root)) {
        if (candidate->placeholderText() == placeholder) return candidate;
    }
    return nullptr;
}

bool click(const QWidget* root, const QString& text, std::chrono::milliseconds timeout)
{
    // A QPointer, so a button deleted between the wait and the click reads as null instead of
    // dangling.
    QPointer<QAbstractButton> target;
    const bool found = wait_until(
        [&] {
            target = button(root, text);
            // A button whose window is disabled, for example behind a modal dialog, keeps the wait
            // going.
            return target != nullptr && target->isEnabled() && target->window()->isEnabled();
        },
        timeout);
    if (!found || target == nullptr) return false;
    // A page shown a moment ago may not have been laid out yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // An empty rectangle gives the mouse no point to aim at, so click() is called directly;
    // otherwise a real press and release at the centre takes the same event path as a user's
    // click.
    if (target->rect().isEmpty()) {
        target->click();
    } else {
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }
    return true;
}

bool select_tab(const QWidget* root, const QString& text, std::chrono::milliseconds timeout)
{
    QPointer<QTabBar> bar;
    int index = -1;
    const bool found = wait_until(
        [&] {
            for (auto* candidate : on_screen_children<QTabBar>(root)) {
                for (int i = 0; i < candidate->count(); ++i) {
                    if (plain(candidate->tabText(i)) == text && candidate->isTabEnabled(i)) {
                        bar = candidate;
                        index = i;
                        return true;
                    }
                }
            }
            return false;
        },
        timeout);
    if (!found || bar == nullptr) return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    // A tab that was found but that the bar did not switch to still reports false.
    return bar->currentIndex() == index;
}

bool click_cell(const QWidget* root, const QString& text, bool double_click,
                std::chrono::milliseconds timeout)
{
    QPointer<QAbstractItemView> view;
    QModelIndex cell;
    const bool found = wait_until(
        [&] {
            for (auto* candidate : on_screen_children<QAbstractItemView>(root)) {
                auto* model = candidate->model();
                if (model == nullptr) continue;
                // match starts at row 0 of each column and stops at the first exact hit; without
                // Qt::MatchRecursive, only top-level rows are searched, so child rows of a tree
                // are not found.
                for (int column = 0; column < model->columnCount(); ++column) {
                    const auto matches =
                        model->match(model->index(0, column), Qt::DisplayRole, text, 1, Qt::MatchExactly);
                    if (!matches.isEmpty()) {
                        cell = matches.first();
                        view = candidate;
                        return true;
                    }
                }
            }
            return false;
        },
        timeout);
    if (!found || view == nullptr) return false;
    // Scrolling first brings the cell into the viewport, so its visual rectangle is a point that
    // can be clicked.
    view->scrollTo(cell);
    const auto point = view->visualRect(cell).center();
    // Item views take their mouse events on the viewport, not on the view widget itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    // The double-click follows a full single click, like the press sequence a user makes.
    if (double_click) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
    return true;
}

bool type_into(const QWidget* root, const QString& placeholder, const QString& text,
               std::chrono::milliseconds timeout)
{
    QPointer<QLineEdit> edit;
    // The edit is looked up again on every pass, so one that is replaced while waiting is still
    // found.
    if (!wait_until([&] { return (edit = line_edit(root, placeholder)) != nullptr && edit->isEnabled(); },
                    timeout)) {
        return false;
    }
    edit->setFocus();
    // Selecting everything and deleting it with a key press clears the old text through key
    // events, as a user would, instead of calling setText.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    // False when the field does not end up holding exactly the typed text, for example because it
    // rejected some keys.
    return edit->text() == text;
}

void press_key(QWidget* window, int key)
{
    QWidget* target = window->focusWidget();
    // A hidden focus widget cannot take keys, so the window gets them instead.
    if (target == nullptr || !target->isVisible()) target = window;
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

// The order of the checks matters: a field is named by its placeholder, a button by its text
// without mnemonics, a label by its text with any HTML turned into plain text, and a tab bar by
// its current tab. Anything else is named by its class name.
QString control_name(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->placeholderText();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return plain(button->text());
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    }
    if (const auto* bar = qobject_cast<const QTabBar*>(control)) return "tabs at " + bar->tabText(bar->currentIndex());
    return QString::fromLatin1(control->metaObject()->className());
}

QImage picture_in_window(const QWidget* control)
{
    QWidget* window = control->window();
    // The window's own picture is grabbed over the control's rectangle, so overlapping siblings
    // and the window's background appear as the user sees them.
    return window->grab(QRect(control->mapTo(window, QPoint(0, 0)), control->size())).toImage();
}

// Equal neighbours are grouped: stops A, A, A, B give "A (3 times), B". A deleted control reads
// "(gone)", and two of them in a row are grouped like any other pair.
std::string focus_walk::names() const
{
    QStringList names;
    for (std::size_t i = 0; i < stops.size();) {
        std::size_t same = 1;
        while (i + same < stops.size() && stops[i + same] == stops[i]) ++same;
        const QString name = stops[i] ? control_name(stops[i]) : QStringLiteral("(gone)");
        names << (same == 1 ? name : QStringLiteral("%1 (%2 times)").arg(name).arg(same));
        i += same;
    }
    return names.join(", ").toStdString();
}

focus_walk walk_focus(QWidget* window, Qt::Key key)
{
    // Two hundred presses at most, a bound for focus that never comes back.
    constexpr int far_more_than_the_controls = 200;
    focus_walk walk;
    walk.start = QApplication::focusWidget();
    if (walk.start) walk.start_picture = picture_in_window(walk.start);
    // With nothing focused the loop does not run at all: no stops are recorded and came_back stays
    // false.
    for (int press = 0; press < far_more_than_the_controls && walk.start != nullptr; ++press) {
        press_key(window, key);
        QWidget* reached = QApplication::focusWidget();
        // The start is not added to the stops when the focus comes back to it.
        if (reached == walk.start) {
            walk.came_back = true;
            break;
        }
        walk.stops.emplace_back(reached);
        // An empty image stands in for a null focus widget, so stops and pictures keep the same
        // length; focus_not_shown_plainly indexes both with one counter.
        walk.pictures.push_back(reached ? picture_in_window(reached) : QImage());
    }
    return walk;
}

// WCAG relative luminance from linearised sRGB channels, then (lighter + 0.05) / (darker + 0.05).
// For example, white against a grey of 0.5 per channel: the grey linearises to about 0.214, giving
// 1.05 / 0.264, or about 3.98.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double channel) {
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Each pixel of the focused picture is compared with the pixel at the same place in the unfocused
// picture. On a size mismatch the result is at least 1, even when one image is empty.
int pixels_showing_focus(const QImage& focused, const QImage& unfocused)
{
    // A control that changes its size with the focus shows it all over.
    if (focused.size() != unfocused.size()) return std::max(focused.width() * focused.height(), 1);
    // Only RGB enters the contrast; alpha is ignored.
    constexpr double plain_contrast = 3.0;
    int count = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (contrast(focused.pixelColor(x, y), unfocused.pixelColor(x, y)) >= plain_contrast) ++count;
        }
    }
    return count;
}

// Each stored picture taken with the focus is compared with a grab taken now, so the result means
// something only when none of these controls holds the focus at the time of the call.
QStringList focus_not_shown_plainly(const focus_walk& walk)
{
    QStringList faint;
    const auto check = [&faint](const QPointer<QWidget>& control, const QImage& focused) {
        if (control == nullptr) {
            // A deleted control is listed without a pixel count.
            faint << QStringLiteral("(gone)");
            return;
        }
        const int pixels = pixels_showing_focus(focused, picture_in_window(control));
        if (pixels < plain_focus_pixels) {
            faint << QStringLiteral("%1 (%2, %3 pixels)")
                         .arg(control_name(control), QString::fromLatin1(control->metaObject()->className()))
                         .arg(pixels);
        }
    };
    if (walk.start) check(walk.start, walk.start_picture);
    // Relies on walk_focus storing one picture for each stop.
    for (std::size_t i = 0; i < walk.stops.size(); ++i) check(walk.stops[i], walk.pictures[i]);
    return faint;
}

// Label texts are taken as they are, HTML markup included, while button and tab texts lose their
// mnemonics. Every tab of a visible bar is listed, including disabled tabs and tabs with empty
// text. The order is labels, then buttons, then text edits, then tabs.
QStringList texts_on_screen(const QWidget* root)
{
    QStringList texts;
    for (auto* label : on_screen_children<QLabel>(root)) {
        if (!label->text().isEmpty()) texts << label->text();
    }
    for (auto* candidate : on_screen_children<QAbstractButton>(root)) {
        if (!candidate->text().isEmpty()) texts << plain(candidate->text());
    }
    for (auto* edit : on_screen_children<QTextEdit>(root)) {
        if (!edit->toPlainText().isEmpty()) texts << edit->toPlainText();
    }
    for (auto* bar : on_screen_children<QTabBar>(root)) {
        for (int index = 0; index < bar->count(); ++index) texts << plain(bar->tabText(index));
    }
    return texts;
}

bool shows_text(const QWidget* root, const QString& text)
{
    const auto texts = texts_on_screen(root);
    // A substring match: "Save" also matches "Save as", and an empty text matches as soon as
    // anything is listed.
    return std::any_of(texts.begin(), texts.end(), [&](const QString& shown) { return shown.contains(text); });
}

widgets::message_widget* current_message(const widgets::stack_widget* stack)
{
    if (stack == nullptr) return nullptr;
    auto* page = stack->currentWidget();
    if (page == nullptr) return nullptr;
    if (auto* message = qobject_cast<widgets::message_widget*>(page)) return message;
    // When the page is not a message itself, the first message widget below it is used.
    return page->findChild<widgets::message_widget*>();
}

QString message_title(const widgets::message_widget* message)
{
    if (message == nullptr || message->title_label() == nullptr) return {};
    return message->title_label()->text();
}

QString message_text(const widgets::message_widget* message)
{
    if (message == nullptr) return {};
    QStringList texts;
    // Every non-empty label below the message except the title, in findChildren order, hidden ones
    // included.
    for (auto* label : message->findChildren<QLabel*>()) {
        if (label != message->title_label() && !label->text().isEmpty()) texts << label->text();
    }
    return texts.join('\n');
}

bool wait_for_message(const widgets::stack_widget* stack, const QString& title, QString* text_out,
                      std::chrono::milliseconds timeout)
{
    const bool shown = wait_until(
        [&] {
            auto* message = current_message(stack);
            // The message must be both titled as asked and visible.
            return message != nullptr && message_title(message) == title && on_screen(message);
        },
        timeout);
    // The message is looked up again, because the pointer found inside the condition does not
    // outlive it.
    if (shown && text_out != nullptr) *text_out = message_text(current_message(stack));
    return shown;
}

url_capture::url_capture()
{
    // Registers the open slot by name for each scheme, so QDesktopServices::openUrl on these
    // schemes calls this object instead of the desktop.
    for (const auto* scheme : {"https", "http", "file"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
}

url_capture::~url_capture()
{
    for (const auto* scheme : {"https", "http", "file"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

std::vector<QUrl> url_capture::urls() const
{
    // A copy is taken under the lock, so the caller can go through it while more addresses arrive.
    std::lock_guard lock(mutex_);
    return urls_;
}

void url_capture::clear()
{
    std::lock_guard lock(mutex_);
    urls_.clear();
}

bool url_capture::wait_for(std::size_t count, std::chrono::milliseconds timeout) const
{
    // Polls the collected count on every pass of the event loop.
    return wait_until([&] { return urls().size() >= count; }, timeout);
}

void url_capture::open(const QUrl& url)
{
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
}

modal_answerer::modal_answerer(handler on_dialog)
    : on_dialog_(std::move(on_dialog)), timer_(new QTimer(this))
{
    // The timer is a child of this object, so it is deleted with it and the polling stops.
    timer_->setInterval(25);
    connect(timer_, &QTimer::timeout, this, &modal_answerer::poll);
    timer_->start();
}

modal_answerer::~modal_answerer() = default;

void modal_answerer::poll()
{
    auto* dialog = QApplication::activeModalWidget();
    // Nothing to do without a visible modal dialog, or when it is the one answered last; this way
    // each dialog is answered once.
    if (dialog == nullptr || !dialog->isVisible() || dialog == last_) return;
    last_ = dialog;
    // The same address may come back for a later dialog once this one is gone.
    connect(dialog, &QObject::destroyed, this, [this, dialog] {
        if (last_ == dialog) last_ = nullptr;
    });
    // A dialog that only finishes and stays alive could be shown again, so finishing also clears
    // last_ and lets it be answered again.
    if (auto* as_dialog = qobject_cast<QDialog*>(dialog)) {
        connect(as_dialog, &QDialog::finished, this, [this, dialog] {
            if (last_ == dialog) last_ = nullptr;
        });
    }
    // Counted when the dialog is seen, before the deferred handler has run.
    ++answered_;
    titles_ << dialog->windowTitle();
    // Answered from the event loop, not from inside the timer slot, so a dialog that opens a
    // dialog of its own (the overwrite question) finds this poll running again.
    QTimer::singleShot(0, this, [this, guard = QPointer<QWidget>(dialog)] {
        // The guard skips dialogs that were deleted before the deferred call ran.
        if (guard) on_dialog_(guard);
    });
}

modal_answerer::handler save_file_as(const QString& path)
{
    return [path](QWidget* dialog) {
        // Message boxes get Yes, or accept when there is no Yes button, whatever the path.
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            // "Already exists. Do you want to replace it?"
            if (auto* yes = box->button(QMessageBox::Yes)) {
                yes->click();
            } else {
                box->accept();
            }
            return;
        }
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (files == nullptr) return;
        if (path.isEmpty()) {
            files->reject();
            return;
        }
        // As a user does: go to the folder, type the name.
        const QFileInfo chosen(path);
        // The directory is set first, so the file name typed next is taken relative to it.
        files->setDirectory(chosen.absolutePath());
        // A non-native file dialog has its name field as a child object named "fileNameEdit";
        // otherwise the whole path is selected instead.
        if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setText(chosen.fileName());
        } else {
            files->selectFile(path);
        }
        static_cast<QDialog*>(files)->accept(); // QFileDialog's own, which checks the name
    };
}

} // namespace morvek::test::ui
