#pragma once

#include <QDialog>
#include <QList>

#include "outputs/Charts.h"

namespace velmora {

class UserDialogs;

// The charts of a report, one under the other, with 保存图片 (PNG or SVG) and 关闭.
class ChartDialog : public QDialog {
    Q_OBJECT
public:
    ChartDialog(const QList<ChartPlan>& charts, UserDialogs& dialogs, QWidget* parent = nullptr);
    const QList<ChartPlan>& charts() const { return charts_; }
    void save();

private:
    QList<ChartPlan> charts_;
    UserDialogs& dialogs_;
    QString lastSaveName_;
};

}  // namespace velmora
