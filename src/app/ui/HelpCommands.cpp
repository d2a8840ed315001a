// The 帮助 menu.
#include <QCoreApplication>

#include "app/Locations.h"
#include "app/ui/AboutBox.h"
#include "shell/ui/Launcher.h"
#include "app/ui/MainWindow.h"

namespace velmora {

void MainWindow::showHelp() {
    launcher_.openDocument(helpPagePath(QCoreApplication::applicationDirPath()));
}

void MainWindow::showAbout() {
    // The box is made on the first call and kept in about_ as a child of the window, so later
    // calls raise it again.
    if (!about_) about_ = new AboutBox(this);
    about_->show();
    about_->raise();
    about_->activateWindow();
}

}  // namespace velmora
