// Saves a PNG picture of every registered screen (or of those named) into a folder.
//
// Usage: morvek_screenshots <output folder> [screen name...]
//        morvek_screenshots --list

#include "screen.h"

#include "support/temp_context.h"
#include "support/ui_driver.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace {

// Until the window is on screen and past every fade, so that the picture shows the pages it is
// named after as they stay.
bool settle(QWidget& window)
{
    namespace ui = morvek::test::ui;
    return QTest::qWaitForWindowExposed(&window, morvek::test::must_happen_within_ms)
           && ui::wait_until([&window] { return ui::settled(&window); });
}

// The window as it shows now, with the popups open over it (a menu) drawn where they are.
QPixmap picture_of(QWidget& window)
{
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    for (QWidget* popup : QApplication::topLevelWidgets()) {
        if (popup == &window || !popup->isVisible() || popup->windowType() != Qt::Popup) continue;
        painter.drawPixmap(window.mapFromGlobal(popup->geometry().topLeft()), popup->grab());
    }
    return picture;
}

// Until every popup open is on screen.
bool popups_shown()
{
    const auto widgets = QApplication::topLevelWidgets();
    return std::all_of(widgets.begin(), widgets.end(), [](QWidget* widget) {
        return widget->windowType() != Qt::Popup || !widget->isVisible()
               || QTest::qWaitForWindowExposed(widget, morvek::test::must_happen_within_ms);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto& screens = morvek::screenshot::screens();
    std::sort(screens.begin(), screens.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

    const auto arguments = QApplication::arguments();
    if (arguments.size() >= 2 && arguments.at(1) == "--list") {
        for (const auto& screen : screens) std::printf("%s\n", screen.name.c_str());
        return 0;
    }
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: morvek_screenshots <output folder> [screen name...] | --list\n");
        return 2;
    }
    const QDir folder(arguments.at(1));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    std::set<std::string> wanted;
    for (qsizetype index = 2; index < arguments.size(); ++index) wanted.insert(arguments.at(index).toStdString());
    for (const auto& name : wanted) {
        const bool known = std::any_of(screens.begin(), screens.end(), [&](const auto& s) { return s.name == name; });
        if (!known) {
            std::fprintf(stderr, "no screen named %s (see --list)\n", name.c_str());
            return 2;
        }
    }

    int failures = 0;
    for (const auto& screen : screens) {
        if (!wanted.empty() && !wanted.contains(screen.name)) continue;
        morvek::test::temp_context fixture;
        morvek::screenshot::screen_context context{fixture.context()};
        auto window = screen.build(context);
        window->show();
        if (!settle(*window)) std::fprintf(stderr, "%s did not settle; pictured as it is\n", screen.name.c_str());
        if (screen.once_shown) {
            screen.once_shown(*window);
            if (!popups_shown()) std::fprintf(stderr, "%s: a popup did not show\n", screen.name.c_str());
        }
        const auto path = folder.filePath(QString::fromStdString(screen.name) + ".png");
        if (picture_of(*window).save(path, "PNG")) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return failures == 0 ? 0 : 1;
}
