/*
 * Shows one student's marks, totals and lost questions and, once earlier exams are linked, a chart
 * across the exams. The constructor builds a slip set limited to one row and fills the card from
 * that slip, including key_, by which showHistory() finds the student in other books.
 * chooseEarlier() hands the picked files to linkEarlier(), which extends earlier_, announces it
 * and redraws. showHistory() rebuilds the chart area from scratch, so key_ and chartArea_ must be
 * set before the constructor calls it.
 */
#include "outputs/ui/StudentCard.h"

#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"
#include "exam/ExamBook.h"
#include "gradebook/RecordSet.h"
#include "items/ItemReport.h"
#include "outputs/Slips.h"
#include "outputs/ui/ChartPictures.h"

namespace velmora {

namespace {

const QString kTitle = QStringLiteral("学生成绩卡");

// One row per subject. Header and cells both depend on set.showLetters, so they stay aligned: four
// columns with letters, three without. The parent owns the returned table.
QTableWidget* marksTable(const SlipSet& set, const Slip& s, QWidget* parent) {
    QStringList header{QStringLiteral("科目"), QStringLiteral("成绩")};
    if (set.showLetters) header << QStringLiteral("等级");
    header << QStringLiteral("班级平均分");
    auto* table = new QTableWidget(int(set.subjects.size()), int(header.size()), parent);
    table->setObjectName(QStringLiteral("cardMarks"));
    table->setHorizontalHeaderLabels(header);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < set.subjects.size(); ++i) {
        // value(i) gives an empty string when a list is shorter than the subjects, so a missing
        // mark leaves a blank cell instead of reading past the end.
        QStringList cells{set.subjects[i], s.marks.value(i)};
        if (set.showLetters) cells << s.letters.value(i);
        cells << s.averages.value(i);
        for (int c = 0; c < cells.size(); ++c) table->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    table->resizeColumnsToContents();
    return table;
}

// 错题: per subject with question scores, the questions the student lost most
// against the class, with the student's score and the class mean. Empty when the
// book has none for the student.
QString lostText(const QString& bookPath, qint64 auId) {
    QList<items::LostInSubject> subjects;
    QString error;
    // A failed read is treated like a book without question scores: error is dropped and the card
    // leaves the section out.
    if (bookPath.isEmpty() || !items::lostQuestionsOfBook(bookPath, 5, &subjects, &error)) return {};
    QStringList lines;
    for (const items::LostInSubject& s : subjects) {
        // Subjects in which this student has no entry are skipped, so they add no empty line.
        const auto found = s.byStudent.constFind(auId);
        if (found == s.byStudent.constEnd()) continue;
        QStringList parts;
        for (const items::LostQuestion& l : *found) {
            // l.question is an index into this subject's own question list, not the printed
            // question number; that comes from q.label.
            const items::Question& q = s.questions[l.question];
            // For label 3, score 2 of 5 and a class mean of 3.42 this gives “第 3 题 2/5（班均 3.4）”.
            // All four texts go into one arg() call, so a percent sign inside a label is not taken
            // for a placeholder.
            parts << QStringLiteral("第 %1 题 %2/%3（班均 %4）")
                         .arg(q.label, markText(l.score), markText(q.fullMarks), QString::number(l.classMean, 'f', 1));
        }
        lines << QStringLiteral("%1：%2").arg(s.subject, parts.join(QStringLiteral("、")));
    }
    if (lines.isEmpty()) return {};
    return QStringLiteral("错题（比本班平均失分最多的题）\n") + lines.join(QLatin1Char('\n'));
}

}  // namespace

StudentCard::StudentCard(const RecordSet& records, int row, const QStringList& thisExam,
                         const QList<QStringList>& earlier, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), thisExam_(thisExam), earlier_(earlier) {
    setObjectName(QStringLiteral("studentCard"));
    setAttribute(Qt::WA_DeleteOnClose);
    ExamBook book;
    // If the settings cannot be read, book keeps its defaults and the card still opens.
    if (records.db()) ExamBook::load(*records.db(), &book, nullptr);
    SlipOptions options;
    options.classAverage = true;
    options.letters = true;
    options.rank = true;  // left out by the set when the exam hides ranks
    options.rows = {row};
    const SlipSet set = buildSlips(records, book, records.path(), options);
    // value(0) yields a default Slip when the set is empty, so the card opens with blank fields
    // rather than reading beyond the list.
    const Slip s = set.slips.value(0);
    key_ = {s.number, s.cls, s.name};
    setWindowTitle(kTitle + QStringLiteral(" - ") + s.name);

    QString facts = QStringLiteral("%1    学号 %2    班级 %3    %4").arg(s.name, s.number, s.cls, set.exam);
    QString totals;
    // A book with totals shows “-” for a student who has none; a book without totals leaves the
    // part out altogether.
    if (set.hasTotal) totals = QStringLiteral("总分 %1").arg(s.total.isEmpty() ? QStringLiteral("-") : s.total);
    if (set.showRank && !s.rank.isEmpty()) totals += QStringLiteral("    名次 %1").arg(s.rank);
    auto* head = new QLabel(facts, this);
    head->setObjectName(QStringLiteral("cardHead"));
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    auto* totalLabel = new QLabel(totals, this);
    totalLabel->setObjectName(QStringLiteral("cardTotal"));

    // Starts empty and is filled by showHistory(). It joins the main layout below with stretch 1,
    // so the chart takes the spare height.
    chartArea_ = new QVBoxLayout;
    auto* link = new QPushButton(QStringLiteral("与以前的考试比较…"), this);
    link->setObjectName(QStringLiteral("cardLink"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("cardClose"));
    connect(link, &QPushButton::clicked, this, &StudentCard::chooseEarlier);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(link);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(head);
    layout->addWidget(marksTable(set, s, this));
    layout->addWidget(totalLabel);
    // A negative index means the book has no such field. The student's question scores cannot be
    // looked up then, so lostText() is not called.
    const int idField = records.fieldIndex(QStringLiteral("Au_ID"));
    if (const QString lost = idField < 0 ? QString() : lostText(records.path(), records.valueAt(row, idField).toLongLong());
        !lost.isEmpty()) {
        auto* lostLabel = new QLabel(lost, this);
        lostLabel->setObjectName(QStringLiteral("cardLost"));
        lostLabel->setWordWrap(true);
        layout->addWidget(lostLabel);
    }
    layout->addLayout(chartArea_, 1);
    layout->addLayout(buttons);
    // Starts low when there is no chart to show; showHistory() raises the window later if a chart
    // is added.
    resize(720, earlier_.isEmpty() ? 420 : 720);
    showHistory();
}

// The books passed in are appended as one element, that is as one exam: picking three files adds a
// single entry to earlier_, not three. The signal goes out before the redraw, so listeners hear of
// the link even if the history then cannot be read.
void StudentCard::linkEarlier(const QStringList& books) {
    earlier_ << books;
    emit earlierLinked(books);
    showHistory();
}

// Cancelling the file dialog gives an empty list, and nothing is linked.
void StudentCard::chooseEarlier() {
    dialogs_.message(this, QStringLiteral("请选择以前一次考试的成绩册（可一次选择多个）。"), kTitle);
    const QStringList books = dialogs_.openFileNames(this, QStringLiteral("成绩册文件(*.vmb)|*.vmb"));
    if (!books.isEmpty()) linkEarlier(books);
}

void StudentCard::showHistory() {
    // takeAt() only detaches the item, so the widget and the item are deleted separately. Clearing
    // comes before the early returns, so no outdated chart stays behind after an error.
    while (QLayoutItem* item = chartArea_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (earlier_.isEmpty()) return;
    QString error;
    // thisExam_ is wrapped in a list of its own so that it is added as one exam, placed last as
    // the newest. Two earlier exams therefore make three entries.
    if (!studentHistory(key_, earlier_ + QList<QStringList>{thisExam_}, &history_, &error)) {
        dialogs_.message(this, error, kTitle, Buttons::Ok, Icon::Exclamation);
        return;
    }
    auto* view = new QChartView(makeChart(historyChart(key_.name, history_)), this);
    view->setObjectName(QStringLiteral("cardChart"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(300);
    chartArea_->addWidget(view);
    // Grows a low window to make room for the chart and keeps its width; a window already 700 or
    // taller is left as the user sized it.
    if (height() < 700) resize(width(), 720);
}

}  // namespace velmora
