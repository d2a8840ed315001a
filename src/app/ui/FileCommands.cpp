// The 文件 menu: opening a book (from the command line or the open dialog) and
// leaving the program.
#include <QApplication>
#include <QDir>

#include "app/ui/BoundBox.h"
#include "app/ui/DataGrid.h"
#include "app/ui/EditCommands.h"
#include "app/ui/LegacyBook.h"
#include "app/ui/MainWindow.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "legacy/JetBook.h"
#include "shell/AppState.h"
#include "shell/OpenBook.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

void MainWindow::openFromCommandLine(const QString& commandLine) {
    QString path;
    if (!commandLinePath(commandLine, &path)) return;
    openBookPath(path, false);
}

void MainWindow::openFromDialog() {
    const QString path = dialogs_.openFileName(this, QStringLiteral("成绩册文件(*.vmb)|*.vmb|所有文件(*.*)|*.*"));
    if (path.isEmpty()) return;
    openBookPath(path, true);
}

bool MainWindow::openBookPath(const QString& path, bool fromDialog) {
    QString why;
    if (jetFormat(path) != JetFormat::NotJet && !convertBeforeOpening(this, dialogs_, path)) return false;
    // A file that is not a grade book is never presented as open: the book that
    // was open stays exactly as it was.
    auto checked = checkBookToOpen(path, &why);
    if (!checked) {
        dialogs_.message(this, QStringLiteral("无法打开成绩册：%1\n%2").arg(QDir::toNativeSeparators(path), why),
                         kAppTitle);
        return false;
    }
    markBinding_->unbind();
    numberBinding_->unbind();
    if (!openBook(state_, std::move(checked), path, &why, nullptr, /*countStudents=*/false)) {
        if (fromDialog) setWindowTitle(kAppTitle + QStringLiteral("---") + path);
        setBookStatus(path);
        setStateStatus(false);
        dialogs_.message(this, QStringLiteral("无法打开成绩册：%1\n%2").arg(QDir::toNativeSeparators(path), why),
                         kAppTitle);
        return false;
    }
    // The grid reads every row's identity to show the book; the caption counts those.
    state_.studentCount = state_.data1.recordCount();
    grid_->setCaption(state_.bookName + QStringLiteral("  [共") + QString::number(state_.studentCount) +
                      QStringLiteral("人]"));
    grid_->setAllColumnWidths(700);
    // A 学号 of ten digits or a long 班级 shows whole; a book whose cells fit keeps the even widths.
    grid_->fitCutColumns();
    EditCommands::of(*this).bookOpened();
    switchEditingOff();
    picture_->hide();
    setBookShown();
    if (fromDialog) setWindowTitle(kAppTitle + QStringLiteral("---") + path);
    setBookStatus(path);
    setStateStatus(false);
    if (state_.data1.readOnly()) {
        dialogs_.message(this,
                         QStringLiteral("成绩册文件“%1”是只读的：可以查看和统计，但对它的修改不能保存。")
                             .arg(QDir::toNativeSeparators(path)),
                         kAppTitle);
    }
    if (const RecordSet::Overlong& cut = state_.data1.overlongCells(); cut.count > 0) {
        dialogs_.message(this,
                         QStringLiteral("成绩册“%1”中有 %2 个单元格的内容比它的列规定的长（第一个是第 %3 条记录的“%4”，"
                                        "有 %5 个字符）。表格中只显示它们的前一部分，后面加“…”；文件中的内容没有改动。")
                             .arg(QDir::toNativeSeparators(path), QString::number(cut.count),
                                  QString::number(cut.row + 1), state_.data1.fieldName(cut.field),
                                  QString::number(cut.length)),
                         kAppTitle);
    }
    emit bookOpened(path);
    return true;
}

void MainWindow::exitProgram() {
    // Every change is already in the book: nothing to ask.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this) w->close();
    hide();
    QCoreApplication::exit(0);
}

}  // namespace velmora
