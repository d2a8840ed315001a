/*
 * Shows the result of an analysis in a window with one tab per table and, when there is a draft,
 * an editable tab added last and opened first. The window works on its own copy of the output. The
 * tables in that copy stay as they came, while the draft lives in the text box from then on, so
 * saving and printing read it from there. text() puts the two together again for the plain-text
 * save.
 */
#include "analysis/ui/AnalysisWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "exchange/TablesXlsx.h"
#include "stats/TextForms.h"
#include "shell/AppState.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/RoomHost.h"
#include "shell/ui/SaveCloseRow.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

// Numbers sort as numbers ("+12" above "9"), "-" (no figure) below them all.
constexpr int kSortRole = Qt::UserRole + 1;

}  // namespace

// The model, proxy, view and notes are children of the page, so deleting the page frees them. The
// cells are copied, and the table need not outlive the call.
QWidget* analysisTablePage(const AnalysisTable& table, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* model = new QStandardItemModel(int(table.rows.size()), int(table.header.size()), page);
    model->setHorizontalHeaderLabels(table.header);
    for (int r = 0; r < table.rows.size(); ++r) {
        // Cells beyond the header are dropped, because setItem would otherwise grow the model by
        // columns without a title. A short row simply leaves its last cells without an item.
        for (int c = 0; c < table.rows[r].size() && c < table.header.size(); ++c) {
            const QString text = table.rows[r][c];
            auto* item = new QStandardItem(text);
            item->setEditable(false);
            bool number = false;
            const double value = text.toDouble(&number);
            if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The shown text stays as it came and only the key is typed: "85.5" gives the double
            // 85.5, "-" gives -1e300. "85%" does not parse as a number, so it sorts as text.
            item->setData(number ? QVariant(value) : text == QStringLiteral("-") ? QVariant(-1e300) : QVariant(text),
                          kSortRole);
            model->setItem(r, c, item);
        }
    }
    auto* proxy = new QSortFilterProxyModel(page);
    proxy->setSourceModel(model);
    proxy->setSortRole(kSortRole);
    auto* view = new QTableView(page);
    view->setObjectName(QStringLiteral("analysisTable"));
    view->setModel(proxy);
    view->setSortingEnabled(true);
    view->sortByColumn(-1, Qt::AscendingOrder);  // the table's own order until a header is clicked
    view->verticalHeader()->hide();
    view->resizeColumnsToContents();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(view);
    if (!table.notes.isEmpty()) {
        auto* notes = new QLabel(table.notes.join(QLatin1Char('\n')), page);
        notes->setWordWrap(true);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(notes);
    }
    return page;
}

AnalysisWindow::AnalysisWindow(const QString& title, const AnalysisOutput& output, RoomHost& host, QWidget* owner)
    : QWidget(owner), output_(output), dialogs_(host.dialogs()) {
    setObjectName(QStringLiteral("analysisForm"));
    setWindowTitle(title);
    setWindowFlags(Qt::Window);
    // Closing destroys the window together with the edited draft, so a pointer kept elsewhere must
    // not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("analysisTabs"));
    for (const AnalysisTable& t : output_.tables) tabs_->addTab(analysisTablePage(t, tabs_), t.title);
    if (!output_.draft.isEmpty()) {
        draft_ = new QPlainTextEdit(tabs_);
        draft_->setObjectName(QStringLiteral("analysisDraft"));
        // The box works with bare line feeds; text() turns them back into CR LF.
        draft_->setPlainText(QString(output_.draft).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        tabs_->addTab(draft_, QStringLiteral("质量分析"));
        tabs_->setCurrentWidget(draft_);
    }
    QHBoxLayout* buttons = saveCloseRow(this, QStringLiteral("analysis"), &AnalysisWindow::save);
    host.addReportButtons(
        this,
        [this] {
            QList<ChartPlan> charts;
            for (const AnalysisTable& t : output_.tables) charts << analysisCharts(t);
            return charts;
        },
        [this, title] {
            // Built anew on each call, so a printout carries the draft as edited by then.
            return PrintSource{title, {}, output_.tables, draft_ ? draft_->toPlainText() : QString(), {},
                               QDate::currentDate()};
        })
        .addToRow(buttons, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
    resize(1100, 650);
}

QString AnalysisWindow::text() const {
    AnalysisOutput shown = output_;
    if (draft_) shown.draft = draft_->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return shown.text();
}

void AnalysisWindow::save() {
    const QString path = dialogs_.saveFileName(
        this,
        QStringLiteral("文本文件(*.txt)|*.txt|CSV 文件，当前表格(*.csv)|*.csv|Excel 工作簿，全部表格(*.xlsx)|*.xlsx"), 1,
        true, lastSaveName_);
    if (path.isEmpty()) return;
    // Remembered before writing, so the name is offered again even after a failed save.
    lastSaveName_ = path;
    QString why;
    // The table tabs were added first and in order, so the tab index is also the table index. With
    // two tables they are 0 and 1, and the draft tab gives 2.
    if (!saveTables(path, output_.tables, tabs_->currentIndex(), savedReportBytes(text()),
                    draft_ ? draft_->toPlainText() : output_.draft, &why))
        dialogs_.message(this, QStringLiteral("存盘失败：%1（%2）").arg(path, why), kAppTitle);
}

}  // namespace velmora
