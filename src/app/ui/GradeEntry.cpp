#include "app/ui/GradeEntry.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>

#include "app/Entry.h"
#include "app/ui/BoundBox.h"
#include "app/ui/EditCommands.h"
#include "shell/ui/Fonts.h"
#include "app/ui/MainWindow.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"
#include "gradebook/ChangeLog.h"

namespace velmora {

namespace {

constexpr int kGridHeightOpen = 6090;
constexpr int kGridHeightClosed = 7245;

bool isEnter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

void MainWindow::startGradeEntry() {
    GradeEntry::of(*this).open();
}

void MainWindow::closeGradeEntry() {
    GradeEntry::of(*this).close();
}

GradeEntry& GradeEntry::of(MainWindow& window) {
    if (auto* entry = window.findChild<GradeEntry*>(QString(), Qt::FindDirectChildrenOnly))
        return *entry;
    return *new GradeEntry(window);
}

GradeEntry::GradeEntry(MainWindow& window)
    : QObject(&window),
      window_(window),
      numberBox_(window.numberBox()),
      markBox_(window.markBox()) {
    numberBox_->installEventFilter(this);
    markBox_->installEventFilter(this);
    // Beside the entry panel: the found student's mark as stored, so that typing
    // over it is seen.
    storedMark_ = new QLabel(window.entryFrame()->parentWidget());
    storedMark_->setObjectName(QStringLiteral("yuanchengji"));
    const QRect button = window.closeEntryButton()->geometry();
    storedMark_->setGeometry(button.right() + twips(120), button.y(), twips(2400), button.height());
    storedMark_->setFont(zhongSongFont(12, false));
    storedMark_->hide();
}

void GradeEntry::open() {
    if (!window_.passEditGate()) return;
    window_.panel1()->setText(
        QStringLiteral("帮助：先点击列头，确定录入的列。录入方法：输入学号--回车，输入成绩--回车"));
    window_.entryFrame()->show();
    window_.closeEntryButton()->show();
    storedMark_->clear();
    storedMark_->show();
    window_.nameBinding().setField(QStringLiteral("姓名"));
    window_.numberBox()->clear();
    window_.markBox()->clear();
    window_.setGridHeightTwips(kGridHeightOpen);
    window_.numberBox()->setFocus();
}

void GradeEntry::close() {
    window_.entryFrame()->hide();
    window_.closeEntryButton()->hide();
    storedMark_->hide();
    window_.setStateStatus(false);
    window_.setGridHeightTwips(kGridHeightClosed);
}

bool GradeEntry::eventFilter(QObject* watched, QEvent* event) {
    // The boxes are compared by the pointers kept here: while the window is torn
    // down they still get events, and the window is no longer whole.
    if (watched != numberBox_ && watched != markBox_) return false;
    const bool numberBox = watched == numberBox_;
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
        if (numberBox)
            findStudent();
        else
            storeMark();
        return true;
    }
    if (numberBox && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        rebindMark();
    return QObject::eventFilter(watched, event);
}

void GradeEntry::findStudent() {
    RecordSet& records = window_.state().data1;
    const StudentSearch search = velmora::findStudent(records, window_.numberBox()->text(),
                                                      EditCommands::of(window_).passOverOddNumbers());
    storedMark_->clear();
    switch (search.outcome) {
        case StudentSearch::Outcome::NotANumber:
        case StudentSearch::Outcome::Empty:
            return;
        case StudentSearch::Outcome::Stopped:
        case StudentSearch::Outcome::NotFound:
            records.moveTo(search.row);
            // The dialogs stay silent; the status bar says what happened.
            window_.statusBar()->showMessage(searchMissText(records, search, window_.numberBox()->text()), 8000);
            // The next keys start a new number instead of lengthening this one.
            window_.numberBox()->selectAll();
            return;
        case StudentSearch::Outcome::Found:
            records.moveTo(search.row);
            showStoredMark();
            window_.markBox()->clear();
            window_.markBox()->setFocus();
            return;
    }
}

void GradeEntry::storeMark() {
    QLineEdit* mark = window_.markBox();
    if (mark->text().isEmpty()) return;
    if (!window_.markBinding().isBound()) {
        // After another book was opened the box belongs to no column: say so
        // rather than let the mark vanish.
        window_.dialogs().message(&window_, QStringLiteral("请单击列头选择要录入的列！"),
                                  kAppTitle);
        return;
    }
    {
        ChangeLog::Operation op(window_.state().data1.db(), QStringLiteral("成绩录入"));
        if (!window_.markBinding().store()) {
            // The refused text is selected, so the corrected mark replaces it.
            mark->setFocus();
            mark->selectAll();
            return;
        }
        EditCommands::of(window_).marksChanged();
    }
    proposeNextNumber(window_.numberBox());
    window_.markBinding().refresh();
}

void proposeNextNumber(QLineEdit* number) {
    number->setText(nextStudentNumber(number->text()));
    number->setFocus();
    // The last two digits are selected: the next student is most often the next
    // number, and a jump types over the end only.
    const int length = int(number->text().size());
    const int selected = std::min(2, length);
    number->setSelection(length - selected, selected);
}

void GradeEntry::showStoredMark() {
    const QString field = window_.markBinding().field();
    const RecordSet& records = window_.state().data1;
    const int f = records.fieldIndex(field);
    if (f < 0 || records.eof()) return;
    const QString stored = records.shownText(records.position(), f);
    storedMark_->setText(QStringLiteral("原成绩：") + (stored.isEmpty() ? QStringLiteral("（空）") : stored));
}

void GradeEntry::rebindMark() {
    const AppState& state = window_.state();
    const int column = state.selectedColumnIndex;
    if (column < 0 || column >= state.data1.fieldCount()) return;
    window_.markBinding().setField(state.data1.fieldName(column));
}

}  // namespace velmora
