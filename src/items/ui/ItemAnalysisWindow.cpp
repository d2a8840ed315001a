/*
 * Shows a finished exam analysis in its own window: the text before the first table, one tab per
 * table, and charts drawn from the same report. The constructor copies the report and builds the
 * tabs from that copy; saving, charting and printing read it again later, so they match what is on
 * screen. save turns the current tab into a table index, so it depends on the order in which the
 * constructor adds the tabs.
 */
#include "items/ui/ItemAnalysisWindow.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "analysis/ui/AnalysisWindow.h"
#include "core/AppTexts.h"
#include "exchange/TablesXlsx.h"
#include "stats/TextForms.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/RoomHost.h"
#include "shell/ui/SaveCloseRow.h"
#include "shell/ui/UserDialogs.h"

namespace velmora::items {

namespace {

// The summary lines of the report: everything before its first table.
QString summaryOf(const ItemReport& report) {
    const QString title = report.tables.isEmpty() ? QString() : report.tables.first().title;
    // The cut falls where the title is directly followed by a line break, so a title quoted inside
    // a sentence does not end the summary. Without a match indexOf gives -1, and left(-1) keeps
    // the whole text.
    QString text = report.text.left(report.text.indexOf(title + QStringLiteral("\r\n")));
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
}

}  // namespace

QList<ChartPlan> itemCharts(const ItemReport& report) {
    const ItemData& data = report.group.data;
    const ItemAnalysis& a = report.analysis;
    ChartPlan items;
    items.title = QStringLiteral("%1：各题难度与区分度").arg(report.group.subject);
    items.xTitle = QStringLiteral("题号");
    ChartSeries difficulty{QStringLiteral("难度"), {}}, discrimination{QStringLiteral("区分度"), {}};
    // Questions and their analysis are matched by position, so a.items needs an entry for each
    // question.
    for (int q = 0; q < data.questionCount(); ++q) {
        items.categories << data.questions[q].label;
        difficulty.values << a.items[q].difficulty;
        // A question without a discrimination value is plotted as 0, which keeps the series as
        // long as the categories.
        discrimination.values << a.items[q].discrimination.value.value_or(0);
    }
    items.series = {difficulty, discrimination};
    QList<ChartPlan> charts{items};
    if (!a.points.isEmpty()) {
        ChartPlan points;
        points.title = QStringLiteral("%1：知识点得分率").arg(report.group.subject);
        points.xTitle = QStringLiteral("知识点");
        for (const PointRate& p : a.points) points.categories << p.point;
        for (int c = 0; c < data.classes.size(); ++c) {
            // A class of size 0 gets no series: sizes 40, 0 and 38 give two class series, then 年级.
            if (!a.classSizes[c]) continue;
            ChartSeries cls{data.classes[c], {}};
            for (const PointRate& p : a.points) cls.values << p.classRates[c].value_or(0);
            points.series << cls;
        }
        ChartSeries year{QStringLiteral("年级"), {}};
        for (const PointRate& p : a.points) year.values << p.yearRate;
        points.series << year;
        charts << points;
    }
    return charts;
}

ItemAnalysisWindow::ItemAnalysisWindow(const ItemReport& report, RoomHost& host, QWidget* owner)
    : QWidget(owner), report_(report), dialogs_(host.dialogs()) {
    setObjectName(QStringLiteral("itemAnalysisForm"));
    const QString title = QStringLiteral("试卷分析：%1").arg(report_.group.subject);
    setWindowTitle(title);
    setWindowFlags(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("itemTabs"));
    auto* summary = new QPlainTextEdit(summaryOf(report_), tabs_);
    summary->setObjectName(QStringLiteral("itemSummary"));
    summary->setReadOnly(true);
    tabs_->addTab(summary, QStringLiteral("概况"));
    for (const AnalysisTable& t : report_.tables) tabs_->addTab(analysisTablePage(t, tabs_), t.title);
    auto* chartPage = new QWidget;
    auto* chartLayout = new QVBoxLayout(chartPage);
    for (const ChartPlan& plan : itemCharts(report_)) {
        QWidget* view = host.chartView(plan, chartPage);
        view->setMinimumHeight(320);
        chartLayout->addWidget(view);
    }
    auto* scroll = new QScrollArea(tabs_);
    scroll->setObjectName(QStringLiteral("itemCharts"));
    scroll->setWidgetResizable(true);
    // The page must have its layout before this call; the scroll area then owns the page.
    scroll->setWidget(chartPage);
    tabs_->addTab(scroll, QStringLiteral("图表"));

    QHBoxLayout* buttons = saveCloseRow(this, QStringLiteral("item"), &ItemAnalysisWindow::save);
    // Both callbacks read report_ when called, and the date is taken then too, so a printout
    // carries the day it is made.
    host.addReportButtons(
            this, [this] { return itemCharts(report_); },
            [this, title] { return PrintSource{title, summaryOf(report_), report_.tables, {}, {}, QDate::currentDate()}; })
        .addToRow(buttons, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
    resize(1100, 680);
}

void ItemAnalysisWindow::save() {
    const QString path = dialogs_.saveFileName(
        this,
        QStringLiteral("文本文件(*.txt)|*.txt|CSV 文件，当前表格(*.csv)|*.csv|Excel 工作簿，全部表格(*.xlsx)|*.xlsx"), 1,
        true, lastSaveName_);
    if (path.isEmpty()) return;
    // Kept before writing, so the next dialog gets this name even if the save fails.
    lastSaveName_ = path;
    // The tab of a table is one past its index: 概况 comes first.
    QString why;
    // With three tables the tabs run from 0 to 4: 概况 passes -1, the tables 0 to 2 and 图表 3, so
    // neither end names a table.
    if (!saveTables(path, report_.tables, tabs_->currentIndex() - 1, savedReportBytes(report_.text), summaryOf(report_),
                    &why))
        dialogs_.message(this, QStringLiteral("存盘失败：%1（%2）").arg(path, why), kAppTitle);
}

}  // namespace velmora::items
