/*
 * Wraps a QFormLayout on a page widget that the form owns until finish hands it out, and adds
 * small factories for the tool tips and controls that the tabs put on it. Rows appear in the order
 * of the add_row and add_line calls. finish must come last; after it, page() returns null.
 */
#include "gui/src/settings/settings_form.h"

#include "gui/src/settings/settings_builders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSpacerItem>
#include <QWidget>

namespace morvek::gui {

settings_form::settings_form() : page_(std::make_unique<QWidget>()), layout_(new QFormLayout)
{
    layout_->setLabelAlignment(Qt::AlignRight);
    // setLayout gives the layout to the page, so Qt deletes it with the page; layout_ stays a
    // non-owning pointer.
    page_->setLayout(layout_);
}

settings_form::~settings_form() = default;

QWidget* settings_form::page() const { return page_.get(); }

void settings_form::add_row(const QString& label, const QList<QWidget*>& widgets, bool stretch)
{
    QWidget* row = make_row(widgets, stretch);
    if (label.isEmpty())
        layout_->addWidget(row);
    else
        layout_->addRow(label, row);
}

void settings_form::add_line() { layout_->addWidget(make_hline()); }

std::unique_ptr<QWidget> settings_form::finish()
{
    layout_->addItem(new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Expanding));
    // After the move page_ is empty. If finish is never called, the destructor deletes the page
    // together with every row on it.
    return std::move(page_);
}

QString settings_tooltip(const QString& title, const QList<QString>& paragraphs,
                         const QList<QString>& commands)
{
    if (!commands.isEmpty()) return make_command_tooltip(title, paragraphs, commands);
    return make_tooltip(title, paragraphs);
}

QCheckBox* make_check_box(const QString& text, const QString& tooltip)
{
    // Created without a Qt parent; it gets one only once it is placed in a widget tree.
    auto* box = new QCheckBox(text);
    box->setToolTip(tooltip);
    return box;
}

QComboBox* make_fixed_combo_box(const QList<QString>& entries, const QString& tooltip)
{
    auto* box = new QComboBox;
    box->addItems(entries);
    box->setToolTip(tooltip);
    return box;
}

} // namespace morvek::gui
