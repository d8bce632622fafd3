#pragma once

#include <QModelIndex>
#include <QString>
#include <QTableView>

namespace morvek::widgets {

// A table that reports Return on its current row and shows a text in place of an empty table.
class table_view : public QTableView
{
    Q_OBJECT

public:
    explicit table_view(QWidget* parent = nullptr);

    void set_placeholder_text(const QString& text);
    QString placeholder_text() const;

Q_SIGNALS:
    void return_pressed(QModelIndex selected);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString placeholder_;
};

} // namespace morvek::widgets
