/*
 * Registers the main-window screens and one panel of ordinary controls. Five screens build the
 * main window from its default parts and put it into one state with a single call before returning
 * it: home, after show_about, a status message, a two-answer question, or the unsupported-setup
 * notice. The registrar objects only store the builders during static initialisation; main calls
 * each builder later, once per picture, with a fresh temporary context.
 */
#include "screen.h"

#include "widgets/src/box_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace morvek::screenshot {
namespace {

// Adds nothing to build_main_window, so the picture shows the home page that function opens.
const registrar home("main_window", [](screen_context& context) -> std::unique_ptr<QWidget> {
    return build_main_window(context);
});

const registrar about("main_window_about", [](screen_context& context) -> std::unique_ptr<QWidget> {
    auto window = build_main_window(context);
    window->show_about();
    return window;
});

const registrar status("main_window_status", [](screen_context& context) -> std::unique_ptr<QWidget> {
    auto window = build_main_window(context);
    window->show_message("Initializing...", "Please wait...");
    return window;
});

const registrar question("main_window_question", [](screen_context& context) -> std::unique_ptr<QWidget> {
    auto window = build_main_window(context);
    // The text names the first button as the default; both buttons pass std::nullopt as their
    // second field.
    window->show_message("Warning", "A sample question with two answers.\nThe first one is the default.",
                         gui::message_button{"Continue", std::nullopt},
                         gui::message_button{"Close", std::nullopt});
    return window;
});

const registrar unsupported("main_window_unsupported", [](screen_context& context) -> std::unique_ptr<QWidget> {
    auto window = build_main_window(context);
    window->set_unsupported_setup(true);
    return window;
});

// Every control the style sheets dress, enabled and disabled, on one panel.
const registrar controls("widgets_controls", [](screen_context&) -> std::unique_ptr<QWidget> {
    // The content is moved into the box_widget below, which then owns it together with everything
    // parented to it.
    auto content = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(content.get());
    // A QTableView does not take ownership of its model, so the model is parented to the content
    // and is deleted with it.
    auto* model = new QStandardItemModel(8, 3, content.get());
    model->setHorizontalHeaderLabels({"Name", "Level", "Map"});
    for (int row = 0; row < 8; ++row) {
        model->setItem(row, 0, new QStandardItem(QString("Character %1").arg(row + 1)));
        // The levels fall by seven per row: row 0 shows 99 and row 7 shows 99 - 49 = 50.
        model->setItem(row, 1, new QStandardItem(QString::number(99 - row * 7)));
        model->setItem(row, 2, new QStandardItem("Ashvale Terrace"));
    }
    auto* table = new QTableView();
    table->setModel(model);
    // Turning sorting on makes the header draw its sort indicator, so that part of the style shows
    // too.
    table->setSortingEnabled(true);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setFixedHeight(150);
    // One row is selected so the picture shows the selection colours; row 1 is "Character 2".
    table->selectRow(1);
    layout->addWidget(table);
    // The same row of controls is built twice, once enabled and once disabled, so each control
    // appears in both states, one above the other.
    for (bool enabled : {true, false}) {
        auto* row = new QWidget();
        auto* row_layout = new QHBoxLayout(row);
        auto* check = new QCheckBox("Check box");
        check->setChecked(true);
        auto* unchecked = new QCheckBox("Off");
        auto* radio = new QRadioButton("Radio");
        radio->setChecked(true);
        auto* combo = new QComboBox();
        combo->addItems({"1280 x 720", "1920 x 1080"});
        auto* spin = new QSpinBox();
        spin->setValue(42);
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setValue(60);
        auto* progress = new QProgressBar();
        progress->setValue(64);
        auto* line = new QFrame();
        line->setFrameShape(QFrame::VLine);
        // The vertical separator is in this list as well, so it is disabled in the second row like
        // the controls around it.
        for (QWidget* control : std::initializer_list<QWidget*>{
                 check, unchecked, radio, line, new QLineEdit("Line edit"), spin, combo,
                 new QPushButton("Button"), slider, progress}) {
            control->setEnabled(enabled);
            row_layout->addWidget(control);
        }
        layout->addWidget(row);
    }
    auto* rule = new QFrame();
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
    auto* text = new QTextEdit();
    // Twelve lines in a box fixed at 90 pixels high overflow it, which brings up the vertical
    // scroll bar.
    text->setPlainText(QString("A text box with a scroll bar.\n").repeated(12));
    text->setFixedHeight(90);
    layout->addWidget(text);

    auto window = std::make_unique<QWidget>();
    // The #screen selector matches only the widget named "screen", so the children do not paint
    // the background image again; WA_StyledBackground lets a plain QWidget paint a style-sheet
    // background at all.
    window->setStyleSheet("QWidget#screen { background-image: url(:/WindowBackground); }");
    window->setObjectName("screen");
    window->setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(window.get());
    outer->setContentsMargins(30, 30, 30, 30);
    outer->addWidget(new widgets::box_widget(std::move(content)));
    // 1000 by 560 is the whole picture, including the 30-pixel margin on every side.
    window->resize(1000, 560);
    return window;
});

} // namespace
} // namespace morvek::screenshot
