/*
 * Copies one column of another grade book into a column of the open one. MainWindow::importColumn
 * checks that editing is allowed and a target column is chosen, asks for the source file and opens
 * an ImportColumnWindow on it. That window binds its own record set to the other book, separate
 * from the main window's, and a click on a column header records the source column. The confirm
 * button then runs the import inside a change log operation on the open book and closes the
 * window.
 */
#include "app/ui/ImportColumnWindow.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "app/ColumnImport.h"
#include "app/ui/BoundBox.h"
#include "app/ui/DataGrid.h"
#include "app/ui/MainWindow.h"
#include "exam/ui/ExamOverlay.h"
#include "shell/ui/UserDialogs.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "legacy/JetBook.h"
#include "shell/AppState.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

const QString kChooseColumn = QStringLiteral("请单击列头选择要导入的列！");
const QString kChooseColumnTitle = QStringLiteral("选择列");
constexpr int kGridTop = 645;

// Places a control in twips; a label whose text needs more room than the form
// gives it grows rather than cut its text.
void place(QWidget* w, const QString& name, int left, int top, int width, int height) {
    // The size in twips has to be set first, because the width test below compares the text's
    // needs with the size actually given.
    placeTwips(w, name, left, top, width, height);
    const QSize hint = w->sizeHint();
    if (qobject_cast<QLabel*>(w) && hint.width() > w->width())
        w->resize(hint.width(), std::max(hint.height(), w->height()));
}

}  // namespace

void MainWindow::importColumn() {
    if (!passEditGate()) return;
    panel1()->setText(
        QStringLiteral("导入帮助：先点击列头，确定导入的目的列，再在后面打开的源成绩册中选定列。"));
    if (!state().columnChosenInThisBook) {
        dialogs().message(this, kChooseColumn, kChooseColumnTitle);
        return;
    }
    const QString question = QStringLiteral("你想从其它成绩册将成绩导入到 ") +
                             state().selectedColumn + QStringLiteral(" 列吗？");
    if (dialogs().message(this, question, QStringLiteral("导入列"), Buttons::YesNo) != Answer::Yes)
        return;
    const QString path = dialogs().openFileName(this, QStringLiteral("成绩册文件(*.vmb)|*.vmb"));
    // An empty path fails this test too, so leaving the file dialog without a file ends the
    // command here.
    if (!path.endsWith(QStringLiteral("vmb"), Qt::CaseSensitive)) return;

    // Import windows left from an earlier call are closed first, so two source books are not
    // offered side by side for the same target.
    for (auto* old : findChildren<ImportColumnWindow*>()) old->close();
    auto* form2 = new ImportColumnWindow(*this);
    QString why;
    // showBook shows the window on success only. A window that failed was never shown or closed,
    // so WA_DeleteOnClose does not apply and it is deleted by hand.
    if (!form2->showBook(path, &why)) {
        delete form2;
        dialogs().message(
            this, QStringLiteral("无法打开成绩册：%1\n%2").arg(QDir::toNativeSeparators(path), why),
            kAppTitle);
    }
}

ImportColumnWindow::ImportColumnWindow(MainWindow& main) : QWidget(&main, Qt::Window), main_(main) {
    setObjectName(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Velmora ——导入成绩"));
    // Qt holds back the resize event of a hidden widget until it is shown, so resizeEvent first
    // runs when grid_ already exists.
    resize(twips(7920), twips(5460));

    auto* label1 = new QLabel(QStringLiteral("请单击列头选择要导出的列:"), this);
    place(label1, QStringLiteral("Label1"), 120, 120, 2295, 255);
    label2_ = new QLabel(this);
    label2_->setFont(songFont(12));
    // The label starts empty with no size of its own; pickColumn fills it and calls adjustSize.
    place(label2_, QStringLiteral("Label2"), 2520, 240, 0, 0);
    auto* ok = new QPushButton(QStringLiteral("确  定"), this);
    place(ok, QStringLiteral("Command1"), 5760, 120, 855, 375);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    place(cancel, QStringLiteral("Command2"), 6840, 120, 855, 375);

    data1_ = new RecordSet(this);
    data1_->setObjectName(QStringLiteral("Data1"));
    grid_ = new DataGrid(*data1_, this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setAllowUpdate(false);
    // This box stays hidden. It is there to give sourceBinding_ a line edit to work on.
    text1_ = new QLineEdit(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->hide();
    sourceBinding_ = new BoundBox(text1_, *data1_);

    connect(grid_, &DataGrid::headerClicked, this, &ImportColumnWindow::pickColumn);
    connect(ok, &QPushButton::clicked, this, &ImportColumnWindow::runImport);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

bool ImportColumnWindow::showBook(const QString& path, QString* error) {
    // The other book is only read: nothing here may change it.
    auto db = openBookForReading(path, error);
    // The null test comes first, so bind never receives a missing database. Both failures leave
    // through the same return and share *error for the reason.
    if (!db || !data1_->bind(std::move(db), path, error)) return false;
    grid_->setAllowUpdate(false);
    show();
    grid_->setCaption(path);
    grid_->setAllColumnWidths(700);
    return true;
}

void ImportColumnWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The grid fills everything below the strip of label and buttons. In a window lower than that
    // strip the height becomes 0 instead of negative.
    grid_->setGeometry(0, twips(kGridTop), width(), std::max(0, height() - twips(kGridTop)));
}

void ImportColumnWindow::pickColumn(int column) {
    // A click outside the fields changes nothing, so an earlier choice stays in force.
    if (column < 0 || column >= data1_->fieldCount()) return;
    sourceColumnIndex_ = column;
    sourceColumn_ = data1_->fieldName(column);
    label2_->setText(QStringLiteral("将 ") + sourceColumn_ + QStringLiteral(" 导入到 ") +
                     main_.state().selectedColumn);
    label2_->adjustSize();
    sourceBinding_->setField(sourceColumn_);
}

void ImportColumnWindow::runImport() {
    // The index stays at -1 until a header is clicked; confirming without a choice therefore
    // closes the window just as the cancel button does.
    if (sourceColumnIndex_ < 0) {
        close();
        return;
    }
    // The target is read at the moment of the import, not when this window opened, because the
    // main window's binding may have changed in between.
    const QString target = main_.markBinding().field();
    if (target.isEmpty()) {
        // Another book was opened meanwhile: its column has to be chosen first.
        main_.dialogs().message(this, kChooseColumn, kChooseColumnTitle);
        return;
    }
    main_.numberBinding().setField(QStringLiteral("学号"));
    // The operation lives until the function returns, so the whole import is written while it is
    // open.
    ChangeLog::Operation op(main_.state().data1.db(), QStringLiteral("成绩导入"));
    velmora::importColumn(main_.state().data1, target, ImportSource(*data1_, sourceColumn_));
    if (auto* overlay = main_.findChild<ExamOverlay*>()) overlay->reload();  // statuses it carried over
    close();
}

}  // namespace velmora
