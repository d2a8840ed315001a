/*
 * Starts programs and opens local files through the desktop; the returned bool reports only
 * whether the launch worked, not what followed.
 */
#include "shell/ui/Launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace velmora {

bool DesktopLauncher::startProgram(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

bool DesktopLauncher::openDocument(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace velmora
