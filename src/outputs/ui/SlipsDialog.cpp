/*
 * Lets the teacher choose what the score slips show and sends them to a PDF, a workbook or a print
 * preview. The three outputs share slips(), which reloads the exam settings, builds a fresh
 * SlipSet from what options() reads off the controls, and reports problems itself, so callers just
 * stop when it returns false. The set is built before a file name is asked for, so a refusal comes
 * before the file dialog. The record set and the dialogs are held by reference and must outlive
 * the window, which deletes itself on close.
 */
#include "outputs/ui/SlipsDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"
#include "exam/ExamBook.h"
#include "gradebook/RecordSet.h"
#include "items/Questions.h"
#include "outputs/ui/PrintPreview.h"
#include "outputs/ui/SlipPrint.h"

namespace velmora {

namespace {

const QString kTitle = QStringLiteral("打印成绩条");

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

SlipsDialog::SlipsDialog(RecordSet& records, QList<int> selectedRows, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), records_(records), selected_(std::move(selectedRows)), dialogs_(dialogs) {
    setObjectName(QStringLiteral("slipsForm"));
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    ExamBook book;
    // Without a database or readable settings hideRanks_ keeps its false default. The error is
    // dropped here because slips() loads the settings again and shows the message then.
    if (records_.db() && ExamBook::load(*records_.db(), &book, nullptr)) hideRanks_ = book.settings.hideRanks;

    auto* shown = new QGroupBox(QStringLiteral("成绩条上除本人各科成绩和总分外还印"), this);
    average_ = new QCheckBox(QStringLiteral("班级各科平均分"), shown);
    average_->setObjectName(QStringLiteral("slipAverage"));
    letters_ = new QCheckBox(QStringLiteral("等级"), shown);
    letters_->setObjectName(QStringLiteral("slipLetters"));
    rank_ = new QCheckBox(QStringLiteral("名次"), shown);
    rank_->setObjectName(QStringLiteral("slipRank"));
    // The caption tells why the box is grey. options() tests hideRanks_ as well, so a tick set
    // from code still cannot bring the rank back.
    if (hideRanks_) {
        rank_->setEnabled(false);
        rank_->setText(QStringLiteral("名次（本次考试不公布排名）"));
    }
    auto* shownLayout = new QVBoxLayout(shown);
    shownLayout->addWidget(average_);
    shownLayout->addWidget(letters_);
    shownLayout->addWidget(rank_);
    lost_ = new QCheckBox(QStringLiteral("错题（有小题分的科目，比本班平均失分最多的题）"), shown);
    lost_->setObjectName(QStringLiteral("slipLost"));
    // The null test has to come first, since the database pointer is dereferenced after it. With
    // no question scores in any subject the box stays visible but cannot be ticked.
    lost_->setEnabled(records_.db() && !items::subjectsWithQuestions(*records_.db()).isEmpty());
    shownLayout->addWidget(lost_);

    auto* page = new QGroupBox(QStringLiteral("打印和 PDF"), this);
    auto* several = new QRadioButton(QStringLiteral("每页多张，中间印裁剪线"), page);
    several->setObjectName(QStringLiteral("slipSeveral"));
    // Radio buttons with the same parent exclude each other, so only onePerPage_ is kept as a
    // member: when it is off, this one is on.
    several->setChecked(true);
    onePerPage_ = new QRadioButton(QStringLiteral("每个学生一页"), page);
    onePerPage_->setObjectName(QStringLiteral("slipOnePerPage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(several);
    pageLayout->addWidget(onePerPage_);

    // selectedRows was moved from in the initializer list, so from here on only selected_ holds
    // the rows.
    onlySelected_ = new QCheckBox(QStringLiteral("只印选中的 %1 名学生").arg(selected_.size()), this);
    onlySelected_->setObjectName(QStringLiteral("slipOnlySelected"));
    // One selected row is usually just the cursor's place, so it does not preset the box: 1 row
    // leaves it clear, 3 rows tick it, and with none it is hidden.
    onlySelected_->setChecked(selected_.size() > 1);
    onlySelected_->setVisible(!selected_.isEmpty());

    auto* pdf = button(this, QStringLiteral("slipPdf"), QStringLiteral("保存PDF…"));
    auto* xlsx = button(this, QStringLiteral("slipXlsx"), QStringLiteral("保存Excel…"));
    auto* print = button(this, QStringLiteral("slipPrint"), QStringLiteral("打印预览…"));
    auto* close = button(this, QStringLiteral("slipClose"), QStringLiteral("关闭"));
    connect(pdf, &QPushButton::clicked, this, &SlipsDialog::savePdf);
    connect(xlsx, &QPushButton::clicked, this, &SlipsDialog::saveXlsx);
    connect(print, &QPushButton::clicked, this, &SlipsDialog::preview);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : {pdf, xlsx, print, close}) row->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("每个学生一张成绩条，只有本人的成绩。"), this));
    layout->addWidget(shown);
    layout->addWidget(page);
    layout->addWidget(onlySelected_);
    layout->addLayout(row);
}

// Reads the controls afresh on each call, so nothing has to be kept in step as boxes are ticked.
// o.rows stays at its default unless the box for the selected students is both shown and ticked.
SlipOptions SlipsDialog::options() const {
    SlipOptions o;
    o.classAverage = average_->isChecked();
    o.letters = letters_->isChecked();
    o.lostQuestions = lost_->isEnabled() && lost_->isChecked();
    o.rank = rank_->isChecked() && !hideRanks_;
    o.onePerPage = onePerPage_->isChecked();
    if (onlySelected_->isVisible() && onlySelected_->isChecked()) o.rows = selected_;
    return o;
}

bool SlipsDialog::slips(SlipSet* set) {
    ExamBook book;
    QString error;
    // isBound() is tested before db() is dereferenced. In that case no load has run and error is
    // still empty, which is how the next line picks between its two messages.
    if (!records_.isBound() || !ExamBook::load(*records_.db(), &book, &error)) {
        dialogs_.message(this, error.isEmpty() ? QStringLiteral("请先打开成绩册。") : error, kTitle);
        return false;
    }
    *set = buildSlips(records_, book, records_.path(), options());
    // Works on the set in place, so it has to follow buildSlips(), whose assignment replaces the
    // whole set.
    addNewExamColumns(set, records_.path());
    if (set->slips.isEmpty()) {
        dialogs_.message(this, QStringLiteral("成绩册中没有学生，没有成绩条可印。"), kTitle);
        return false;
    }
    // A note does not stop the output: the teacher reads it and the slips still go out.
    if (!set->note.isEmpty()) dialogs_.message(this, set->note, kTitle);
    return true;
}

// An empty path means the file dialog was cancelled, and the method ends without a message. The
// name is remembered before writing, so after a failed write the next attempt still starts from
// it.
void SlipsDialog::save(const QString& filter, bool xlsx) {
    SlipSet set;
    if (!slips(&set)) return;
    const QString path = dialogs_.saveFileName(this, filter, 1, true, lastSaveName_);
    if (path.isEmpty()) return;
    lastSaveName_ = path;
    QString error;
    const bool written = xlsx ? writeSlipsXlsx(path, set, &error) : writeSlipsPdf(path, set, &error);
    if (!written) dialogs_.message(this, error, kTitle, Buttons::Ok, Icon::Exclamation);
}

void SlipsDialog::savePdf() { save(QStringLiteral("PDF 文件(*.pdf)|*.pdf"), false); }

void SlipsDialog::saveXlsx() { save(QStringLiteral("Excel 工作簿(*.xlsx)|*.xlsx"), true); }

// Each lambda captures its own copy of the set, so the job does not depend on this local variable,
// and pages and PDF show the same slips even if the records change meanwhile.
void SlipsDialog::preview() {
    SlipSet set;
    if (!slips(&set)) return;
    PrintJob job;
    job.pageLayout = setSlipPageLayout;
    job.paint = [set](QPagedPaintDevice& device) { return paintSlips(device, set); };
    job.writePdf = [set](const QString& path, QString* error) { return writeSlipsPdf(path, set, error); };
    showPrintPreview(this, dialogs_, job);
}

}  // namespace velmora
