// Menu items whose work is still to be written. Each block moves to the file of
// its own feature when that feature is built.
#include "app/ui/MainWindow.h"

namespace velmora {

void MainWindow::newSingleBook() {}

void MainWindow::newSubjectsBook() {}

void MainWindow::startGradeEntry() {}

void MainWindow::closeGradeEntry() {}

void MainWindow::importColumn() {}

void MainWindow::removeStudent() {}

void MainWindow::sortAscending() {}

void MainWindow::sortDescending() {}

void MainWindow::computeAverages() {}

void MainWindow::computeOverallMarks() {}

}  // namespace velmora
