#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/AppState.h"
#include "app/ui/Launcher.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtDialogs.h"

using namespace velmora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QLocale::setDefault(QLocale::c());

    QStringList args = QApplication::arguments().mid(1);
    QString screenshot;
    if (!args.isEmpty() && args.first() == QStringLiteral("--screenshot")) {
        if (args.size() < 2) {
            std::fprintf(stderr, "usage: velmora [--screenshot FILE] [BOOK]\n");
            return 2;
        }
        screenshot = args.at(1);
        args = args.mid(2);
    }

    AppState state;
    std::unique_ptr<UserDialogs> dialogs;
    if (screenshot.isEmpty()) dialogs = std::make_unique<QtDialogs>();
    else dialogs = std::make_unique<ConsoleDialogs>();
    DesktopLauncher launcher;
    MainWindow window(state, *dialogs, launcher);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();

    // The shell has already taken the quotes off; a path with blanks may arrive
    // in pieces, which the command line joins back together.
    const QString commandLine = args.join(QLatin1Char(' '));
    if (!screenshot.isEmpty()) {
        window.openFromCommandLine(commandLine);
        QApplication::processEvents();
        if (!window.saveScreenshot(screenshot)) {
            std::fprintf(stderr, "velmora: cannot write %s\n", screenshot.toUtf8().constData());
            return 1;
        }
        return 0;
    }
    QTimer::singleShot(0, &window, [&] { window.openFromCommandLine(commandLine); });
    return app.exec();
}
