#pragma once

#include <QList>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QWidget;

namespace morvek::gui {

// Builds one tab page of the settings page: a form whose labels stand right-aligned in the left
// column. A row without a label is added as a plain layout item, which a form layout puts into the
// field column of a row of its own; that keeps unlabelled rows under the labelled row that names
// their group.
class settings_form {
public:
    settings_form();
    ~settings_form();
    settings_form(const settings_form&) = delete;
    settings_form& operator=(const settings_form&) = delete;

    // The page, for objects that want it as their Qt parent (button groups).
    QWidget* page() const;

    // Packs the widgets with make_row and adds them, with the label when there is one.
    void add_row(const QString& label, const QList<QWidget*>& widgets, bool stretch);
    void add_line();
    // Ends the page with an expanding spacer, so the rows keep to the top, and hands it over.
    std::unique_ptr<QWidget> finish();

private:
    std::unique_ptr<QWidget> page_;
    QFormLayout* layout_;
};

// A tool tip from the tables of the settings tabs: with commands the command form, else the plain.
QString settings_tooltip(const QString& title, const QList<QString>& paragraphs,
                         const QList<QString>& commands = {});

QCheckBox* make_check_box(const QString& text, const QString& tooltip);
// A combo box whose entries carry no item data.
QComboBox* make_fixed_combo_box(const QList<QString>& entries, const QString& tooltip);

} // namespace morvek::gui
