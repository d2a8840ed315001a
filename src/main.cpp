#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <QStringList>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/QtTranslations.h"
#include "shell/ui/Launcher.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtDialogs.h"
#include "app/ui/Screenshot.h"
#include "app/ui/StartPicture.h"
#include "core/CommandLine.h"
#include "gradebook/EncryptedBook.h"
#include "shell/AppState.h"
#include "shell/OpenBook.h"

using namespace velmora;

namespace {

struct StartOptions {
    QString screenshot;
    QString view = QStringLiteral("main");
    QString book;
    QString passwordFile;
};

// Whether a window system is named: by the environment, or by Qt's own -platform.
bool hasDisplay(const QStringList& arguments) {
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
           arguments.contains(QStringLiteral("-platform"));
}

// An exit status when the command line leaves nothing to start.
std::optional<int> readCommandLine(const QStringList& arguments, bool final,
                                   StartOptions* options) {
    CommandLine commandLine(
        QStringLiteral("velmora"),
        QStringLiteral("Velmora, the grade book for teachers: opens BOOK (a .vmb file)\n"
                       "in the main window."));
    QCommandLineParser& parser = commandLine.parser();
    parser.addOption(
        {QStringLiteral("screenshot"),
         QStringLiteral("Start as usual, write a PNG picture of the window to FILE and exit; "
                        "messages go to standard error instead of dialogs. Without a display "
                        "the picture is drawn off screen."),
         QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("view"),
         QStringLiteral("With --screenshot, what to picture: %1 (default main). entry and "
                        "report need a BOOK with marks.")
             .arg(screenshotViews().join(QStringLiteral(", "))),
         QStringLiteral("VIEW")});
    parser.addOption({QStringLiteral("password-file"),
                      QStringLiteral("The password of an encrypted BOOK, as the first line of FILE, instead of asking "
                                     "for it (for --screenshot)."),
                      QStringLiteral("FILE")});
    parser.addPositionalArgument(QStringLiteral("BOOK"), QStringLiteral("The grade book to open."),
                                 QStringLiteral("[BOOK]"));
    if (!final) {
        // Before the window system is up, Qt's own options (-platform, -style)
        // are still on the command line; they are judged once it has taken them.
        if (!parser.parse(arguments)) return std::nullopt;
    }
    if (const auto done = commandLine.parse(arguments)) return done;
    options->screenshot = parser.value(QStringLiteral("screenshot"));
    options->passwordFile = parser.value(QStringLiteral("password-file"));
    if (parser.isSet(QStringLiteral("view"))) {
        if (options->screenshot.isEmpty())
            return commandLine.usageError(QStringLiteral("--view goes with --screenshot"));
        options->view = parser.value(QStringLiteral("view"));
        if (!screenshotViews().contains(options->view))
            return commandLine.usageError(QStringLiteral("unknown view %1").arg(options->view));
    }
    if (parser.isSet(QStringLiteral("screenshot")) && options->screenshot.isEmpty())
        return commandLine.usageError(QStringLiteral("--screenshot needs a file name"));
    // The shell has already taken the quotes off; a path with blanks may arrive
    // in pieces, which the command line joins back together.
    options->book = parser.positionalArguments().join(QLatin1Char(' '));
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    StartOptions options;
    bool display = false;
    {
        // --help, --version and most usage errors need no screen, so they are
        // answered before the window system is asked for one.
        QCoreApplication probe(argc, argv);
        display = hasDisplay(probe.arguments());
        if (const auto done = readCommandLine(probe.arguments(), !display, &options)) return *done;
    }
    if (!options.screenshot.isEmpty() && !display) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Given a password file, the window never asks.
    if (!options.passwordFile.isEmpty()) usePasswordFile(options.passwordFile);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setWindowIcon(StartPicture::icon());
    QLocale::setDefault(QLocale::c());
    if (const auto done = readCommandLine(QApplication::arguments(), true, &options)) return *done;
    installQtTranslations(app);

    AppState state;
    std::unique_ptr<UserDialogs> dialogs;
    if (options.screenshot.isEmpty())
        dialogs = std::make_unique<QtDialogs>();
    else
        dialogs = std::make_unique<ConsoleDialogs>();
    DesktopLauncher launcher;
    MainWindow window(state, *dialogs, launcher);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    // The size and place the teacher left it at last time (a picture always
    // shows the described start).
    QSettings place;
    if (options.screenshot.isEmpty()) window.restoreGeometry(place.value(QStringLiteral("window/geometry")).toByteArray());
    window.show();

    if (!options.screenshot.isEmpty()) {
        window.openFromCommandLine(options.book);
        QApplication::processEvents();
        QString error;
        if (!saveScreenshot(window, options.view, options.screenshot, &error)) {
            std::fprintf(stderr, "velmora: %s\n", error.toUtf8().constData());
            return 1;
        }
        return 0;
    }
    QTimer::singleShot(0, &window, [&] { window.openFromCommandLine(options.book); });
    const int code = app.exec();
    place.setValue(QStringLiteral("window/geometry"), window.saveGeometry());
    return code;
}
