#pragma once

#include <QStringList>
#include <QWidget>

#include "analysis/Analyses.h"
#include "assign/AssignGroup.h"

class QComboBox;
class QLabel;
class QTabWidget;
class QTableView;

namespace velmora {

class Db;
class RoomHost;
class UserDialogs;

// 统计 → 等级赋分: the year group's assigned marks, 赋分总分 and ranks within each
// track, the level bounds and the students per 选科组合 and class, each table
// sortable by any column. The scheme can be changed, a 选科 list or a joint
// exam's cut lines read in, and a student's 选科 typed; 保存 writes text, CSV or
// .xlsx, 打印/PDF prints.
class AssignWindow : public QWidget {
    Q_OBJECT
public:
    // openBook is the main window's connection to its open book (null when none);
    // a 选科 written to that book goes through it, and only while editing is allowed.
    AssignWindow(const QStringList& books, Db* openBook, const QString& openPath, bool editAllowed,
                 RoomHost& host, QWidget* owner = nullptr);

    // Reads the books again and assigns; false with the reason (nothing shown changes).
    bool refresh(QString* error);
    QString text() const;
    const QList<AnalysisTable>& tables() const { return tables_; }

    void save();
    void importChoices();
    void importCutLines();
    void editChoice();

private:
    void showTables(const QList<AnalysisTable>& tables);
    bool keepChoices(const QList<QHash<qint64, QString>>& byBook, QString* error);
    void report(const QString& text);

    QStringList books_;
    Db* openBook_;
    QString openPath_;
    bool editAllowed_;
    UserDialogs& dialogs_;
    AssignRequest request_;
    ChoiceGroup group_;
    QList<AnalysisTable> tables_;
    QComboBox* scheme_;
    QLabel* status_;
    QTabWidget* tabs_;
    QString lastSaveName_;
};

}  // namespace velmora
