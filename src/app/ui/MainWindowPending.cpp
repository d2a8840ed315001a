// Menu items whose work is still to be written. Each block moves to the file of
// its own feature when that feature is built.
#include "app/ui/MainWindow.h"

namespace velmora {

void MainWindow::newSingleBook() {}

void MainWindow::newSubjectsBook() {}

}  // namespace velmora
