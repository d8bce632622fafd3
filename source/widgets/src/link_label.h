#pragma once

#include <QLabel>
#include <QString>

namespace morvek::widgets {

// A label showing one link that the system's browser opens.
class link_label : public QLabel
{
    Q_OBJECT

public:
    link_label(const QString& text, const QString& url, QWidget* parent = nullptr,
               Qt::WindowFlags flags = {});
};

} // namespace morvek::widgets
