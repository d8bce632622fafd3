/*
 * Builds a message panel from a title, a text, an optional picture or movie and up to two button
 * labels, and turns button clicks and key presses into the confirmed and dismissed signals. Both
 * signals carry the message_id read from the widget's "uuid" property; when that property was
 * never set, the QUuid read back is null.
 */
#include "widgets/src/message_widget.h"

#include "utils/src/text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvek::widgets {

message_widget::message_widget(const std::string& title, const std::string& text,
                               std::optional<std::string> first_label,
                               std::optional<std::string> second_label,
                               std::unique_ptr<QPixmap> picture, std::unique_ptr<QMovie> animation,
                               QWidget* parent)
    : single_tab_widget(utils::to_qstring(title), {}, {}, parent)
{
    // Strong focus lets the panel take the keyboard by Tab or click, which keyPressEvent relies
    // on.
    setFocusPolicy(Qt::StrongFocus);

    auto* body = new QWidget();
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    // The middle row and column stretch by 5 against 1, so the text cell at (1,1) takes 5/7 of
    // each direction and the picture sits in the small bottom-left cell.
    for (int line = 0; line < 3; ++line) {
        const int stretch = line == 1 ? 5 : 1;
        grid->setColumnStretch(line, stretch);
        grid->setRowStretch(line, stretch);
    }

    // A valid movie wins over the picture; a null pixmap with no valid movie creates no label, and
    // picture_label_ stays null.
    const bool animated = animation && animation->isValid();
    if (animated || (picture && !picture->isNull())) {
        picture_label_ = new QLabel();
        picture_label_->setAlignment(Qt::AlignCenter);
        grid->addWidget(picture_label_, 2, 0);
        if (animated) {
            // The movie is kept in animation_ because a QLabel does not own the movie it shows; an
            // invalid movie is freed when the parameter goes out of scope.
            animation_ = std::move(animation);
            picture_label_->setMovie(animation_.get());
            animation_->start();
        } else {
            picture_label_->setPixmap(*picture);
        }
    }

    auto* text_label = new QLabel(utils::to_qstring(text));
    text_label->setAlignment(Qt::AlignCenter);
    grid->addWidget(text_label, 1, 1);
    inner_layout()->addWidget(body);

    // The buttons share a row only when both exist; a single button goes straight under the body.
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    if (first_label) {
        first = new QPushButton(utils::to_qstring(*first_label));
        has_first_ = true;
        connect(first, &QPushButton::clicked, this, &message_widget::emit_confirmed);
    }
    if (second_label) {
        second = new QPushButton(utils::to_qstring(*second_label));
        has_second_ = true;
        connect(second, &QPushButton::clicked, this, &message_widget::emit_dismissed);
    }
    if (first && second) {
        auto* row = new QWidget();
        auto* row_layout = new QHBoxLayout(row);
        row_layout->setContentsMargins(0, 0, 0, 0);
        row_layout->addWidget(first);
        row_layout->addWidget(second);
        inner_layout()->addWidget(row);
    } else if (first || second) {
        inner_layout()->addWidget(first ? first : second);
    }
}

message_widget::~message_widget()
{
    if (!animation_) return;
    animation_->stop();
    // The label is deleted only after this destructor; it must not keep a movie that is gone.
    if (picture_label_) picture_label_->clear();
}

message_id message_widget::own_id() const
{
    return property("uuid").value<QUuid>();
}

void message_widget::emit_confirmed()
{
    Q_EMIT confirmed(own_id());
}

void message_widget::emit_dismissed()
{
    Q_EMIT dismissed(own_id());
}

// With only one button, each key falls back to that button's signal; every key is then still
// passed to QWidget's handler.
void message_widget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (has_first_) emit_confirmed();
        else if (has_second_) emit_dismissed();
        break;
    case Qt::Key_Escape:
        if (has_second_) emit_dismissed();
        else if (has_first_) emit_confirmed();
        break;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

} // namespace morvek::widgets
