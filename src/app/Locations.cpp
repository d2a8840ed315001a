/*
 * Finds the help page by trying the program's own folder first and the installed data folder
 * second.
 */
#include "app/Locations.h"

#include <QDir>
#include <QFileInfo>

namespace velmora {

QString helpPagePath(const QString& programFolder) {
    const QString page = QStringLiteral("velguide.htm");
    const QDir folder(programFolder);
    const QString beside = folder.filePath(page);
    if (QFileInfo::exists(beside)) return beside;
    // From /usr/bin this gives /usr/share/velmora/velguide.htm, with the ".." already resolved.
    const QString installed =
        QDir::cleanPath(folder.filePath(QStringLiteral("../share/velmora/") + page));
    return QFileInfo::exists(installed) ? installed : beside;
}

}  // namespace velmora
