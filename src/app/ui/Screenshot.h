#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

class MainWindow;

// What --screenshot pictures: the main window as started, with the entry panel
// open, a statistics report of the open book, or the About box.
const QStringList& screenshotViews();

// Brings the window into the view (as a teacher would, through its menus) and
// writes the picture as PNG. False with *error when the view cannot be shown
// for this book or the file cannot be written.
bool saveScreenshot(MainWindow& window, const QString& view, const QString& path, QString* error);

}  // namespace velmora
