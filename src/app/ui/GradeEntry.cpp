#include "app/ui/GradeEntry.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "app/Entry.h"
#include "app/ui/BoundBox.h"
#include "app/ui/MainWindow.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"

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
}

void GradeEntry::open() {
    if (!window_.passEditGate()) return;
    window_.panel1()->setText(
        QStringLiteral("帮助：先点击列头，确定录入的列。录入方法：输入学号--回车，输入成绩--回车"));
    window_.entryFrame()->show();
    window_.closeEntryButton()->show();
    window_.nameBinding().setField(QStringLiteral("姓名"));
    window_.numberBox()->clear();
    window_.markBox()->clear();
    window_.setGridHeightTwips(kGridHeightOpen);
    window_.numberBox()->setFocus();
}

void GradeEntry::close() {
    window_.entryFrame()->hide();
    window_.closeEntryButton()->hide();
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
    const StudentSearch search = velmora::findStudent(records, window_.numberBox()->text());
    switch (search.outcome) {
        case StudentSearch::Outcome::NotANumber:
        case StudentSearch::Outcome::Empty:
            return;
        case StudentSearch::Outcome::Stopped:
        case StudentSearch::Outcome::NotFound:
            records.moveTo(search.row);
            return;
        case StudentSearch::Outcome::Found:
            records.moveTo(search.row);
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
    if (!window_.markBinding().store()) return;
    QLineEdit* number = window_.numberBox();
    number->setText(nextStudentNumber(number->text()));
    number->setFocus();
    const int length = int(number->text().size());
    const int selected = std::min(2, length);
    number->setSelection(length - selected, selected);
    window_.markBinding().refresh();
}

void GradeEntry::rebindMark() {
    const AppState& state = window_.state();
    const int column = state.selectedColumnIndex;
    if (column < 0 || column >= state.data1.fieldCount()) return;
    window_.markBinding().setField(state.data1.fieldName(column));
}

}  // namespace velmora
