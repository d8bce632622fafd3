/*
 * Keeps the style sheets of the framed panels and of the tab containers as two raw string literals
 * and hands each out as a QString built on first use. The box rules colour what lies inside a
 * box_widget: translucent blue fills, a 1px blue frame, a lighter fill on hover and focus, a white
 * frame on focus, gray text when disabled, and bundle pictures for arrows and indicators. The tab
 * rules give the tab bars of a tab_widget the same look. Each sheet exists once per process, and
 * callers share it by reference.
 */
#include "widgets/src/style_sheets.h"

namespace morvek::widgets {
namespace {

// Selectors name our classes with "::" written "--", the form Qt matches namespaced classes by.
// A menu inside a box (a push button's menu) is a popup of its own that still takes the box's
// white text, so it wears the combo boxes' list look, which gives that text its background.
// A control with the keyboard's focus draws its frame in the text's white, which stands out from
// the frames' blue by more than 3:1, also where the focus fill barely differs from the hover fill;
// check and radio boxes, whose indicators are pictures, frame their text instead. A message takes
// the focus as a whole (its keys answer for its buttons) and is framed the same way.
constexpr auto box_rules = R"(morvek--widgets--box_widget { background-color: rgba(38, 53, 84, 0.9); border-radius: 4px; }
morvek--widgets--box_widget QHeaderView { background-color: rgba(38, 53, 84, 1); }
morvek--widgets--box_widget QHeaderView::section { background-color: rgba(38, 53, 84, 1); }
morvek--widgets--box_widget QHeaderView::section:checked { background-color: rgba(38, 53, 84, 1); }
morvek--widgets--box_widget QHeaderView::down-arrow { image: url(:/SortDownArrow); }
morvek--widgets--box_widget QHeaderView::up-arrow { image: url(:/SortUpArrow); }
morvek--widgets--box_widget * { color: white; font-size: 12px; }
morvek--widgets--box_widget *:disabled { color: gray; }
morvek--widgets--box_widget QToolTip { color: black; }
morvek--widgets--box_widget QTableView, morvek--widgets--box_widget QCheckBox::indicator, morvek--widgets--box_widget QRadioButton::indicator, morvek--widgets--box_widget QLineEdit, morvek--widgets--box_widget QSpinBox, morvek--widgets--box_widget QComboBox, morvek--widgets--box_widget QPushButton, morvek--widgets--box_widget QTextEdit, morvek--widgets--box_widget QProgressBar { background: rgba(45, 49, 91, 0.7); border: 1px solid rgb(96, 133, 170); }
morvek--widgets--box_widget QLineEdit, morvek--widgets--box_widget QSpinBox, morvek--widgets--box_widget QComboBox, morvek--widgets--box_widget QPushButton, morvek--widgets--box_widget QTextEdit, morvek--widgets--box_widget QProgressBar { border-radius: 6px; padding: 2px; }
morvek--widgets--box_widget QRadioButton::indicator { border-radius: 6px; padding: 0; }
morvek--widgets--box_widget QCheckBox::indicator { border-radius: 2px; padding: 0; }
morvek--widgets--box_widget QLineEdit:hover:enabled, morvek--widgets--box_widget QSpinBox:hover:enabled, morvek--widgets--box_widget QSpinBox::up-button:hover:enabled, morvek--widgets--box_widget QSpinBox::down-button:hover:enabled, morvek--widgets--box_widget QComboBox:hover:enabled, morvek--widgets--box_widget QPushButton:hover:enabled, morvek--widgets--box_widget QCheckBox::indicator:hover:enabled, morvek--widgets--box_widget QRadioButton::indicator:hover:enabled { background: rgba(60, 62, 110, 1); }
morvek--widgets--box_widget QLineEdit:focus, morvek--widgets--box_widget QSpinBox:focus, morvek--widgets--box_widget QComboBox:focus, morvek--widgets--box_widget QTextEdit:focus { background: rgba(60, 62, 110, 1); }
morvek--widgets--box_widget QTableView:focus, morvek--widgets--box_widget QLineEdit:focus, morvek--widgets--box_widget QSpinBox:focus, morvek--widgets--box_widget QComboBox:focus, morvek--widgets--box_widget QPushButton:focus, morvek--widgets--box_widget QTextEdit:focus, morvek--widgets--box_widget QSlider::handle:focus, morvek--widgets--message_widget:focus { border: 1px solid white; }
morvek--widgets--box_widget QCheckBox:focus, morvek--widgets--box_widget QRadioButton:focus { outline: 1px solid white; }
morvek--widgets--box_widget QTableView { selection-background-color: rgba(60, 62, 110, 1); selection-color: white; }
morvek--widgets--box_widget QCheckBox::indicator, morvek--widgets--box_widget QRadioButton::indicator { width: 12px; height: 12px; }
morvek--widgets--box_widget QCheckBox::indicator:disabled, morvek--widgets--box_widget QRadioButton::indicator:disabled, morvek--widgets--box_widget QSpinBox:disabled, morvek--widgets--box_widget QSpinBox::up-button:disabled, morvek--widgets--box_widget QSpinBox::down-button:disabled, morvek--widgets--box_widget QLineEdit:disabled, morvek--widgets--box_widget QComboBox:disabled, morvek--widgets--box_widget QSlider::groove:disabled, morvek--widgets--box_widget QSlider::sub-page:disabled, morvek--widgets--box_widget QPushButton:disabled { background: rgba(96, 133, 170, 0.5); }
morvek--widgets--box_widget QSlider::handle:disabled { background: rgb(96, 133, 170); }
morvek--widgets--box_widget QCheckBox::indicator:checked { image: url(:/IconCheckboxOn); }
morvek--widgets--box_widget QRadioButton::indicator:checked { image: url(:/IconRadioOn); }
morvek--widgets--box_widget QCheckBox::indicator:unchecked, morvek--widgets--box_widget QRadioButton::indicator:unchecked { image: url(:/IconCheckboxRadioOff); }
morvek--widgets--box_widget QProgressBar { text-align: center; }
morvek--widgets--box_widget QProgressBar::chunk { border: 1px solid rgba(60, 62, 110, 1); border-radius: 3px; background: rgb(96, 133, 170); }
morvek--widgets--box_widget QComboBox { padding-left: 5px; padding-right: 5px; min-width: 6em; }
morvek--widgets--box_widget QComboBox:on { padding-top: 3px; padding-left: 5px; border-bottom-left-radius: 0; border-bottom-right-radius: 0; }
morvek--widgets--box_widget QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 18px; border-left-width: 1px; border-left-color: rgb(96, 133, 170); border-left-style: solid; border-top-right-radius: 6px; border-bottom-right-radius: 6px; }
morvek--widgets--box_widget QComboBox::drop-down:on { border-bottom-left-radius: 0; border-bottom-right-radius: 0; }
morvek--widgets--box_widget QComboBox::down-arrow { image: url(:/IconComboboxDropdownOff); }
morvek--widgets--box_widget QComboBox::down-arrow:on { image: url(:/IconComboboxDropdownOn); }
morvek--widgets--box_widget QComboBox QAbstractItemView, morvek--widgets--box_widget QMenu { background: rgb(60, 62, 110); border: 1px solid rgb(96, 133, 170); border-bottom-left-radius: 6px; border-bottom-right-radius: 6px; }
morvek--widgets--box_widget QComboBox QAbstractItemView::item, morvek--widgets--box_widget QMenu::item { padding: 3px; }
morvek--widgets--box_widget QComboBox QAbstractItemView::item:selected, morvek--widgets--box_widget QMenu::item:selected { background: rgb(45, 49, 91); border-top: 1px solid rgb(96, 133, 170); border-bottom: 1px solid rgb(96, 133, 170); border-left: none; border-right: none; }
morvek--widgets--box_widget QPushButton::menu-indicator, morvek--widgets--box_widget QToolButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: center right; width: 20px; image: url(:/IconMenuDropdown); }
morvek--widgets--box_widget QScrollBar { background: rgba(38, 53, 84, 0.9); border: 1px solid rgb(96, 133, 170); }
morvek--widgets--box_widget QScrollBar:vertical { width: 16px; margin: 16px 0 16px 0; }
morvek--widgets--box_widget QScrollBar:horizontal { height: 16px; margin: 0 16px 0 16px; }
morvek--widgets--box_widget QScrollBar::add-line, morvek--widgets--box_widget QScrollBar::sub-line, morvek--widgets--box_widget QScrollBar::handle { border: 1px solid rgb(96, 133, 170); background: rgba(45, 49, 91, 0.7); }
morvek--widgets--box_widget QScrollBar::handle { border-radius: 4px; margin: 2px; subcontrol-origin: padding; }
morvek--widgets--box_widget QScrollBar::add-line:hover, morvek--widgets--box_widget QScrollBar::sub-line:hover, morvek--widgets--box_widget QScrollBar::handle:hover { background: rgba(60, 62, 110, 1); }
morvek--widgets--box_widget QScrollBar::add-line, morvek--widgets--box_widget QScrollBar::sub-line { subcontrol-origin: margin; }
morvek--widgets--box_widget QScrollBar::add-line:vertical { subcontrol-position: bottom; border-bottom-right-radius: 4px; border-bottom-left-radius: 4px; height: 16px; }
morvek--widgets--box_widget QScrollBar::sub-line:vertical { subcontrol-position: top; border-top-right-radius: 4px; border-top-left-radius: 4px; height: 16px; }
morvek--widgets--box_widget QScrollBar::add-line:horizontal { subcontrol-position: right; border-top-right-radius: 4px; border-bottom-right-radius: 4px; width: 16px; }
morvek--widgets--box_widget QScrollBar::sub-line:horizontal { subcontrol-position: left; border-top-left-radius: 4px; border-bottom-left-radius: 4px; width: 16px; }
morvek--widgets--box_widget QScrollBar::left-arrow:horizontal, morvek--widgets--box_widget QScrollBar::right-arrow:horizontal, morvek--widgets--box_widget QScrollBar::up-arrow:vertical, morvek--widgets--box_widget QScrollBar::down-arrow:vertical { width: 12px; height: 12px; subcontrol-origin: padding; subcontrol-position: center; }
morvek--widgets--box_widget QScrollBar::left-arrow:horizontal { image: url(:/ScrollbarLeft); }
morvek--widgets--box_widget QScrollBar::right-arrow:horizontal { image: url(:/ScrollbarRight); }
morvek--widgets--box_widget QScrollBar::up-arrow:vertical { image: url(:/ScrollbarUp); }
morvek--widgets--box_widget QScrollBar::down-arrow:vertical { image: url(:/ScrollbarDown); }
morvek--widgets--box_widget QScrollBar::add-page, morvek--widgets--box_widget QScrollBar::sub-page { subcontrol-origin: padding; background: rgba(38, 53, 84, 0.9); }
morvek--widgets--box_widget QSlider::groove { border: 1px solid rgb(96, 133, 170); border-radius: 3px; }
morvek--widgets--box_widget QSlider::sub-page { border-radius: 3px; background: rgb(96, 133, 170); }
morvek--widgets--box_widget QSlider::groove:horizontal, morvek--widgets--box_widget QSlider::sub-page:horizontal { height: 6px; margin: 2px 0; }
morvek--widgets--box_widget QSlider::groove:vertical, morvek--widgets--box_widget QSlider::sub-page:vertical { width: 6px; margin: 0 2px; }
morvek--widgets--box_widget QSlider::handle { background: rgb(45, 49, 91); border: 1px solid rgb(96, 133, 170); border-radius: 4px; }
morvek--widgets--box_widget QSlider::handle:hover { background: rgb(60, 62, 110); }
morvek--widgets--box_widget QSlider::handle:horizontal { width: 12px; margin: -6px 0; }
morvek--widgets--box_widget QSlider::handle:vertical { height: 12px; margin: 0 -6px; }
morvek--widgets--box_widget QSpinBox::down-button, morvek--widgets--box_widget QSpinBox::up-button { subcontrol-origin: border; width: 16px; background: rgba(45, 49, 91, 0.7); border: 1px solid rgb(96, 133, 170); }
morvek--widgets--box_widget QSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 4px; }
morvek--widgets--box_widget QSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 4px; }
morvek--widgets--box_widget QSpinBox::up-button:pressed, morvek--widgets--box_widget QSpinBox::down-button:pressed { border: 1px solid rgb(96, 133, 170); background: rgb(96, 133, 170); }
morvek--widgets--box_widget QSpinBox::up-arrow { image: url(:/IconComboboxDropdownOn); width: 7px; height: 7px; }
morvek--widgets--box_widget QSpinBox::down-arrow { image: url(:/IconComboboxDropdownOff); width: 7px; height: 7px; }
morvek--widgets--box_widget QFrame[frameShape="4"] /* HLine */ { max-height: 1px; margin-left: 10px; margin-right: 10px; }
morvek--widgets--box_widget QFrame[frameShape="5"] /* VLine */ { max-width: 1px; margin-top: 3px; margin-bottom: 3px; }
morvek--widgets--box_widget QFrame[frameShape="4"], morvek--widgets--box_widget QFrame[frameShape="5"] { background: rgba(96, 133, 170, 0.75); border: none; }
)";

// The current tab of a tab bar with the focus is framed as the box's controls are.
constexpr auto tab_rules = R"(
morvek--widgets--tab_widget QTabBar::tab { background: rgba(45, 49, 91, 0.7); border: 1px solid rgb(96, 133, 170); padding: 4px; }
morvek--widgets--tab_widget QTabBar::tab:hover:enabled { background: rgba(60, 62, 110, 1); }
morvek--widgets--tab_widget QTabBar::tab:selected:hover:enabled, morvek--widgets--tab_widget QTabBar::tab:selected { border: none; background: transparent; }
morvek--widgets--tab_widget QTabBar::tab:selected:focus, morvek--widgets--tab_widget QTabBar::tab:selected:hover:focus { border: 1px solid white; }
morvek--widgets--tab_widget QTabBar::tab:only-one, morvek--widgets--tab_widget QTabBar::tab:first { border-top-left-radius: 4px; }
morvek--widgets--tab_widget QTabBar::tab:only-one, morvek--widgets--tab_widget QTabBar::tab:last { border-top-right-radius: 4px; }
morvek--widgets--tab_widget QTabBar, morvek--widgets--tab_widget QTabWidget::tab-bar { left: 0; right: 0; min-width: 100%; border-bottom: 1px solid rgba(96, 133, 170, 0.3); }
)";

} // namespace

// Returns the same QString on every call, a function-local static built from box_rules the first
// time control gets here; the language makes that construction run once, even when two threads
// arrive together. In the sheet, header views take the box's colour at full opacity where the box
// itself is at 0.9. Disabled controls get the frame blue at half opacity. A combo box with its
// list open squares its bottom corners, so it meets the list's frame, whose bottom corners are
// rounded 6px. The two QFrame rules match the HLine and VLine shapes by number.
const QString& box_style_sheet()
{
    // The UTF-8 conversion runs only here, once; box_rules is plain ASCII, so reading it as UTF-8
    // changes no character. More rules of the sheet: a vertical scroll bar keeps a 16px margin at
    // each end, and its 16px line buttons are placed in that margin, so the arrows fill exactly
    // the room the margin frees (the same holds sideways for horizontal bars). A slider's 6px
    // groove is overhung by a 12px handle with a negative 6px margin across the groove. Only the
    // message_widget focus selector lacks the box_widget prefix, so it matches a message_widget
    // wherever it sits.
    static const QString sheet = QString::fromUtf8(box_rules);
    // The reference stays valid until the process ends, so a caller may keep it or apply it again
    // without another conversion.
    return sheet;
}

// Built and shared like box_style_sheet. In this sheet, unselected tabs are filled and framed like
// the box's controls, while the current tab has no frame and a transparent background unless the
// bar has the focus. The first tab, the last tab or a lone tab rounds its outer top corner by 4px.
// The bar spans the full width, with a faint line under it at 0.3 opacity.
const QString& tab_style_sheet()
{
    // One conversion of tab_rules per process, on the first call.
    static const QString sheet = QString::fromUtf8(tab_rules);
    return sheet;
}

} // namespace morvek::widgets
