// The year-group analyses of the 统计 menu: the teacher picks the books of the
// year group (and, for progress, the earlier exam's books).
#include <algorithm>

#include "analysis/ui/AnalysisSettingsDialog.h"
#include "analysis/ui/AnalysisWindow.h"
#include "app/ui/MainWindow.h"
#include "shell/ui/YearGroupBooks.h"
#include "assign/AssignGroup.h"
#include "gradebook/RecordSet.h"
#include "reports/EarlierSheet.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

const QString kBooks = QStringLiteral("成绩册文件(*.vmb)|*.vmb");
// The earlier exam may also be a platform's spreadsheet of 学号/姓名 and marks.
const QString kEarlier = QStringLiteral(
    "成绩册或成绩表(*.vmb;*.xlsx;*.xls;*.csv)|*.vmb;*.xlsx;*.xls;*.csv|成绩册文件(*.vmb)|*.vmb|表格文件(*.xlsx;*.xls;*.csv)|*.xlsx;*.xls;*.csv");

// The class of the open book when all its students are of one class; empty otherwise.
QString openBookClass(const RecordSet& records) {
    if (!records.isBound() || records.layout().className < 0) return {};
    const int field = records.layout().className;
    QString cls;
    bool one = true;
    records.table().scan(
        {field},
        [&](const BookTable::Row& row) {
            const QString text = row.text(field).trimmed();
            if (cls.isEmpty()) cls = text;
            one = !text.isEmpty() && text == cls;
            return one;
        },
        nullptr);
    return one ? cls : QString();
}

}  // namespace

void MainWindow::showAnalysisSettings() {
    if (!state().data1.isBound()) {
        dialogs().message(this, QStringLiteral("请先打开一个成绩册，再进行分析设置！"), QStringLiteral("设置-提示"));
        return;
    }
    auto* dialog = new AnalysisSettingsDialog(state().data1, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void MainWindow::showYearGroupAnalysis(int kind, const QString& title) {
    AnalysisRequest request;
    request.kinds = {AnalysisKind(kind)};
    request.prepareGroup = addAssignedMarks;

    const QString tip = title + QStringLiteral("-提示");
    request.books = chooseYearGroupBooks(*this, tip);
    if (request.books.isEmpty()) return;
    // The open book's 分析设置; with none open, those of the first book chosen.
    if (const Db* open = state().data1.db())
        loadAnalysisSettings(*open, &request.settings, nullptr);
    else
        loadAnalysisSettings(request.books.first(), &request.settings, nullptr);
    const bool needsEarlier = request.kinds.first() == AnalysisKind::Progress;
    if (needsEarlier || request.kinds.first() == AnalysisKind::Summary) {
        // The question is the file dialog's title, so Esc there leaves it.
        request.earlier = dialogs().openFileNames(
            this, kEarlier,
            needsEarlier ? QStringLiteral("请选择上次考试的成绩册（可一次选择多个），或一个成绩表")
                         : QStringLiteral("如要与上次考试比较，请选择上次考试的成绩册或成绩表；不比较则取消"));
        if (needsEarlier && request.earlier.isEmpty()) return;
        if (std::any_of(request.earlier.begin(), request.earlier.end(), isSheetFile)) {
            QString error;
            YearGroup now, before;
            if (request.earlier.size() > 1) error = QStringLiteral("上次考试请选择成绩册，或者只选一个成绩表");
            else if (loadYearGroup(request.books, &now, &error) &&
                     earlierExamFromSheet(request.earlier.first(), now, &before, &error))
                request.earlierGroup = before;
            if (!request.earlierGroup) {
                dialogs().message(this, error, tip, Buttons::Ok, Icon::Exclamation);
                return;
            }
            request.earlier.clear();
        }
    }
    if (request.kinds.first() == AnalysisKind::Watch) {
        // A 班主任 with the class's book open is offered that class alone.
        const QString cls = openBookClass(state().data1);
        if (!cls.isEmpty()) {
            const Answer only = dialogs().message(
                this, QStringLiteral("只列出本班（%1）的重点学生吗？\r\n选“否”列出全年级。").arg(cls), tip,
                Buttons::YesNoCancel, Icon::Information);
            if (only == Answer::Cancel) return;
            if (only == Answer::Yes) request.watchClass = cls;
        }
    }
    AnalysisOutput output;
    QString error;
    if (!runAnalyses(request, &output, &error)) {
        dialogs().message(this, error, tip, Buttons::Ok, Icon::Exclamation);
        return;
    }
    // A 新高考 exam shows its 等级赋分 beside the analyses; any other exam as before.
    if (request.kinds.first() != AnalysisKind::Progress) appendAssignTables(request.books, &output);
    rememberYearGroupBooks(*this, request.books);
    if (!request.earlier.isEmpty()) linkExams(request.books, request.earlier);
    auto* window = new AnalysisWindow(title, output, *this, this);
    window->show();
}

}  // namespace velmora
