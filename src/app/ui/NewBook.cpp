/*
 * Creates a gradebook file and brings it up in the main window. createNewBook asks for a name and
 * has the file written; showNewBook then opens it into the window's AppState and refreshes the
 * grid, captions and status from it. A name already taken goes through the same showNewBook step
 * once the user agrees to open that file. newSingleBook starts this directly, while
 * newSubjectsBook only shows a dialog.
 */
#include "app/ui/NewBook.h"

#include <QAction>
#include <QDir>
#include <QMenu>

#include "app/ui/BoundBox.h"
#include "app/ui/DataGrid.h"
#include "app/ui/MainWindow.h"
#include "app/ui/RosterWizard.h"
#include "app/ui/SubjectsBookDialog.h"
#include "gradebook/NewBook.h"
#include "gradebook/RecordSet.h"
#include "shell/AppState.h"
#include "shell/OpenBook.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

bool showNewBook(MainWindow& window, const QString& path, const QString& caption,
                 NewBookKind kind) {
    AppState& state = window.state();
    // Both bindings are released before openBook runs, so neither is still bound while the state
    // moves to another book.
    window.markBinding().unbind();
    window.numberBinding().unbind();
    QString why;
    if (!openBook(state, path, &why)) {
        // The two-argument arg() fills both places in one pass, so a path that itself contains
        // "%2" is shown unchanged.
        window.dialogs().message(
            &window,
            QStringLiteral("无法打开成绩册：%1\n%2").arg(QDir::toNativeSeparators(path), why),
            kAppTitle);
        return false;
    }
    // For the AllSubjects kind bookName keeps what openBook left there; the caption then goes only
    // to the grid.
    if (kind == NewBookKind::SingleSubject) state.bookName = caption;
    window.grid()->setCaption(caption);
    window.grid()->setAllColumnWidths(800);
    window.startPicture()->hide();
    window.setBookShown();
    window.setWindowTitle(kAppTitle + QStringLiteral("---") + path);
    window.setBookStatus(path);
    // A creation leaves the editing switch alone: the state shown is the grid's.
    window.setStateStatus(window.grid()->allowUpdate());
    // A read-only file is still a shown book: the user is told and the result stays true.
    if (state.data1.readOnly()) {
        window.dialogs().message(
            &window,
            QStringLiteral("成绩册文件“%1”是只读的：可以查看和统计，但对它的修改不能保存。")
                .arg(QDir::toNativeSeparators(path)),
            kAppTitle);
    }
    // A book just made is the one the teacher comes back to: it joins 最近打开.
    emit window.bookOpened(path);
    return true;
}

bool createNewBook(MainWindow& window, const QList<FieldDef>& gradeFields, NewBookKind kind) {
    UserDialogs& dialogs = window.dialogs();
    const QString name = dialogs.saveFileName(&window, QStringLiteral("成绩册文件(*.vmb)|*.vmb"));
    if (name.isEmpty()) return false;
    const QString path = finalBookPath(name);
    QString why;
    bool exists = false;
    if (!createBook(path, gradeFields, &why, &exists)) {
        // exists separates the two failures: a taken name leads to the question below, anything
        // else ends here with the reason.
        if (!exists) {
            dialogs.message(
                &window,
                QStringLiteral("无法新建成绩册：%1\n%2").arg(QDir::toNativeSeparators(path), why),
                kAppTitle);
            return false;
        }
        if (dialogs.message(&window, QStringLiteral("文件已经存在,要打开该文件吗?"), kAppTitle,
                            Buttons::YesNo) != Answer::Yes)
            return false;
    }
    if (!showNewBook(window, path, fileNamePart(name), kind)) return false;
    showRosterWizard(window);
    return true;
}

void MainWindow::newSingleBook() {
    createNewBook(*this, singleSubjectFields(), NewBookKind::SingleSubject);
}

void MainWindow::newSubjectsBook() {
    // The lookup finds an open dialog only as a child of the window named dorForm2; it is then
    // brought forward instead of a second one being made.
    auto* dialog = findChild<SubjectsBookDialog*>(QStringLiteral("dorForm2"));
    if (!dialog) dialog = new SubjectsBookDialog(*this);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace velmora
