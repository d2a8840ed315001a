#pragma once

#include <QWidget>

#include "items/ItemReport.h"
#include "outputs/Charts.h"

class QTabWidget;

namespace velmora {

class RoomHost;
class UserDialogs;

namespace items {

// The charts of a 试卷分析: difficulty and discrimination per question, and the
// knowledge points' 得分率 per class beside the year group's.
QList<ChartPlan> itemCharts(const ItemReport& report);

// 统计 → 试卷分析: the summary, every table of the report on a tab of its own, and
// the charts. 保存 writes the text (as the reports are saved), the shown table as
// CSV or every table as .xlsx; 图表 and 打印/PDF as in the other report windows.
class ItemAnalysisWindow : public QWidget {
    Q_OBJECT
public:
    ItemAnalysisWindow(const ItemReport& report, RoomHost& host, QWidget* owner = nullptr);
    void save();

private:
    ItemReport report_;
    UserDialogs& dialogs_;
    QTabWidget* tabs_;
    QString lastSaveName_;
};

}  // namespace items
}  // namespace velmora
