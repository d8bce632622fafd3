/*
 * Checks the box and tab style sheets against real Qt widgets. It polishes and paints a panel
 * holding every styled control while a message handler collects warnings. It confirms that each
 * url() picture reference in the sheets resolves to an existing resource, and checks the box's
 * painted background and how the tab container joins both sheets. The handler and the warnings
 * list it fills are shared state, so the polishing test clears the list, installs the handler
 * before building the panel, and restores the previous handler only after the panel is gone.
 */
#include "widgets/src/box_widget.h"
#include "widgets/src/style_sheets.h"
#include "widgets/src/tab_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

using namespace morvek::widgets;

namespace {

// A free variable because a Qt message handler is a plain function pointer with no context to
// carry a list in; the polishing test clears it before each data row.
QStringList warnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The offscreen platform says so for every window it shows; that is not about the sheets.
    if (message.contains("does not support propagateSizeHints")) return;
    // Only warnings and critical messages count; debug and info output never fails the test.
    if (type == QtWarningMsg || type == QtCriticalMsg) warnings << message;
}

// One of every control the sheets style, in both states that have rules of their own.
std::unique_ptr<QWidget> every_control()
{
    auto controls = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(controls.get());
    // Parented to the returned widget, so the model is deleted with it even though the view does
    // not own it.
    auto* model = new QStandardItemModel(30, 3, controls.get());
    auto* table = new QTableView();
    table->setModel(model);
    // Sorting makes the header show its sort indicator, so the header's sort-arrow rules get used
    // too.
    table->setSortingEnabled(true);
    layout->addWidget(table);
    // The first pass builds enabled, checked controls in horizontal orientations, and the second
    // builds disabled, unchecked ones in vertical orientations, so each state meets its rules
    // once.
    for (bool enabled : {true, false}) {
        auto* check = new QCheckBox("check");
        check->setChecked(enabled);
        auto* radio = new QRadioButton("radio");
        radio->setChecked(enabled);
        auto* combo = new QComboBox();
        combo->addItems({"one", "two"});
        auto* menu_button = new QPushButton("menu");
        // A push button with a menu draws a menu indicator, and a tool button in MenuButtonPopup
        // mode draws a separate arrow part, each with rules of its own.
        menu_button->setMenu(new QMenu(menu_button));
        auto* tool_button = new QToolButton();
        tool_button->setMenu(new QMenu(tool_button));
        tool_button->setPopupMode(QToolButton::MenuButtonPopup);
        auto* slider = new QSlider(enabled ? Qt::Horizontal : Qt::Vertical);
        auto* bar = new QScrollBar(enabled ? Qt::Horizontal : Qt::Vertical);
        auto* line = new QFrame();
        line->setFrameShape(enabled ? QFrame::HLine : QFrame::VLine);
        auto* progress = new QProgressBar();
        progress->setValue(40);
        for (QWidget* control : std::initializer_list<QWidget*>{
                 check, radio, new QLineEdit("text"), new QSpinBox(), combo, menu_button,
                 tool_button, new QTextEdit("text"), progress, slider, bar, line, new QLabel("label")}) {
            // addWidget reparents each control to the returned widget, so from here on the widget
            // owns the controls made with new.
            control->setEnabled(enabled);
            layout->addWidget(control);
        }
    }
    return controls;
}

} // namespace

class style_sheets_test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs the polishing test once on a plain box and once on a tab container, since the container
    // applies a longer sheet.
    void polishing_every_control_parses_cleanly_data()
    {
        QTest::addColumn<bool>("tabs");
        QTest::newRow("box") << false;
        QTest::newRow("tab container") << true;
    }

    void polishing_every_control_parses_cleanly()
    {
        QFETCH(bool, tabs);
        warnings.clear();
        // Installed before the panel exists, because sheets are parsed and applied while widgets
        // are built, shown and painted.
        const auto previous = qInstallMessageHandler(collect);
        {
            // The inner scope destroys the panel before the old handler comes back, so warnings
            // raised during teardown are still collected.
            std::unique_ptr<QWidget> panel;
            if (tabs) {
                auto container = std::make_unique<tab_widget>();
                // release() because the tab page takes the widget as its child from here.
                container->tabs()->addTab(every_control().release(), "first");
                container->tabs()->addTab(new QWidget(), "second");
                panel = std::move(container);
            } else {
                panel = std::make_unique<box_widget>(every_control());
            }
            panel->resize(600, 1400);
            panel->show();
            // Forces every child, including any not yet shown, to apply its sheet now instead of
            // waiting for first show.
            for (auto* child : panel->findChildren<QWidget*>()) child->ensurePolished();
            // Painting resolves the sub-control rules too.
            const auto picture = panel->grab();
            QVERIFY(!picture.isNull());
        }
        qInstallMessageHandler(previous);
        // Parse failures are checked first so each fails with its own message; any other warning
        // still fails the next check.
        for (const auto& warning : warnings) QVERIFY2(!warning.contains("Could not parse"), qPrintable(warning));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void every_picture_a_sheet_names_exists()
    {
        const QRegularExpression url(R"(url\(([^)]*)\))");
        int count = 0;
        for (const QString& sheet : {box_style_sheet(), tab_style_sheet()}) {
            for (const auto& match : url.globalMatch(sheet)) {
                const QString name = match.captured(1);
                // Each picture must come from the Qt resource system, so a path on disk fails here
                // even if the file exists.
                QVERIFY2(name.startsWith(":/"), qPrintable(name));
                QVERIFY2(QFile::exists(name), qPrintable(name));
                ++count;
            }
        }
        // The total over both sheets; adding or removing a url() reference in either sheet means
        // changing this number.
        QCOMPARE(count, 14);
    }

    void box_sheet_selects_the_box_by_its_qualified_name()
    {
        box_widget box;
        // Qt style sheets name a class in a namespace with '--' in place of '::', so the sheet's
        // first selector must match this qualified name.
        QCOMPARE(box.metaObject()->className(), "morvek::widgets::box_widget");
        QVERIFY(box.styleSheet().startsWith("morvek--widgets--box_widget {"));
        box.resize(80, 40);
        // The sheet's rgba(38, 53, 84, 0.9), not the light window colour under it: the box paints
        // its own background.
        const auto image = box.grab().toImage();
        // The middle of the 80 by 40 box, away from any border the sheet may draw.
        const QColor centre = image.pixelColor(40, 20);
        // Premultiplied alpha may round a channel by one.
        QVERIFY2(std::abs(centre.red() - 38) <= 1, qPrintable(centre.name(QColor::HexArgb)));
        QVERIFY2(std::abs(centre.green() - 53) <= 1, qPrintable(centre.name(QColor::HexArgb)));
        QVERIFY2(std::abs(centre.blue() - 84) <= 1, qPrintable(centre.name(QColor::HexArgb)));
    }

    void tab_container_keeps_the_box_rules_before_its_own()
    {
        tab_widget container;
        // Box rules come first, so a tab rule of equal specificity that repeats a selector wins,
        // as later rules do in Qt style sheets.
        QCOMPARE(container.styleSheet(), box_style_sheet() + tab_style_sheet());
    }
};

QTEST_MAIN(style_sheets_test)
#include "style_sheets_qtest.moc"
