#pragma once

#include <QWidget>

#include "analysis/AnalysisReport.h"

class QPlainTextEdit;
class QTabWidget;

namespace velmora {

class RoomHost;
class UserDialogs;

// A table in a view sortable by any column (numbers as numbers, "-" below them),
// its notes beneath: a tab of the year-group windows.
QWidget* analysisTablePage(const AnalysisTable& table, QWidget* parent);

// The tables of a year-group analysis, one tab each, sortable by any column;
// the 质量分析 draft in an editable box. 保存 writes every table and the draft
// as edited (text, GBK, as the reports are saved), or the shown table as CSV.
class AnalysisWindow : public QWidget {
    Q_OBJECT
public:
    AnalysisWindow(const QString& title, const AnalysisOutput& output, RoomHost& host, QWidget* owner = nullptr);
    // The text 保存 writes: the tables, then the draft as it stands in the box.
    QString text() const;
    void save();

private:
    AnalysisOutput output_;
    UserDialogs& dialogs_;
    QTabWidget* tabs_;
    QPlainTextEdit* draft_ = nullptr;
    QString lastSaveName_;
};

}  // namespace velmora
