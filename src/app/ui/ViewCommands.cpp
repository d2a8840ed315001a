// The 视图 menu: the grid's font and colour styles.
#include <QTableView>

#include "app/ui/DataGrid.h"
#include "app/ui/MainWindow.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

// Starts from the view's present font, so attributes not copied below, such as underline, stay as
// they were.
void MainWindow::chooseGridFont() {
    QTableView* view = grid_->view();
    const QColor color = view->palette().color(QPalette::Text);
    const auto choice = dialogs_.chooseFont(this, FontChoice{view->font(), color});
    if (!choice) return;  // the grid keeps the font it had
    QFont font = view->font();
    font.setFamilies(choice->font.families().isEmpty() ? QStringList{choice->font.family()} : choice->font.families());
    // pointSizeF is -1 for a font sized in pixels; the old size is kept then.
    font.setPointSizeF(choice->font.pointSizeF() > 0 ? choice->font.pointSizeF() : font.pointSizeF());
    font.setBold(choice->font.bold());
    font.setItalic(choice->font.italic());
    view->setFont(font);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Text, choice->color);
    view->setPalette(palette);
}

void MainWindow::applyStyle(int style) {
    static const QColor backgrounds[] = {QColor(128, 255, 128), QColor(255, 255, 192), QColor(255, 128, 128),
                                         QColor(64, 84, 225), QColor(255, 255, 255)};
    // Styles count from 1, so style 3 takes backgrounds[2]; other numbers change nothing.
    if (style < 1 || style > 5) return;
    QTableView* view = grid_->view();
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, backgrounds[style - 1]);
    // Alternate rows get the same colour, so a style shows no stripes.
    palette.setColor(QPalette::AlternateBase, backgrounds[style - 1]);
    // Style 4 has the dark blue background, on which black text would be hard to read.
    palette.setColor(QPalette::Text, style == 4 ? Qt::white : Qt::black);
    view->setPalette(palette);
}

}  // namespace velmora
