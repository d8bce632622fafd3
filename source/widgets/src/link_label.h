#pragma once

#include <QLabel>
#include <QString>

namespace morvek::widgets {

// A label showing one link that the system's browser opens. The keyboard reaches it as one
// control: Tab and Shift+Tab stop at it once, with its link marked, and Return opens the link.
class link_label : public QLabel
{
    Q_OBJECT

public:
    link_label(const QString& text, const QString& url, QWidget* parent = nullptr,
               Qt::WindowFlags flags = {});

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};

} // namespace morvek::widgets
