#pragma once

#include <QDialog>
#include <QHash>

#include "import/ImportPlan.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QTableWidget;

namespace velmora::import {

// The preview of 从表格导入: the first rows of a sheet as they will be read, the
// header row (found, and movable), each column's place in the book, the match
// key, a class filter and whether new students are added.
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    // Reads the first rows of each sheet of the file, and the class column on.
    ImportDialog(SheetSource& file, const QString& bookPath, const BookColumns& book, QWidget* parent = nullptr);
    ImportDialog(const Workbook& workbook, const QString& bookPath, const BookColumns& book, QWidget* parent = nullptr);

    ImportOptions options() const;
    // The mapping the dialog shows for the current sheet: one row per column.
    QTableWidget* mappingTable() const { return mapping_; }
    QTableWidget* previewTable() const { return preview_; }
    QSpinBox* headerRowBox() const { return headerRow_; }

    static constexpr int kPreviewRows = 40;

private:
    void showSheet(int index);
    void fillPreview(const Sheet& sheet, const SheetLayout& layout);
    void fillMapping(const SheetLayout& layout);
    void headerMoved(int oneBased);

    QList<Sheet> heads_;  // the rows the preview shows, of every sheet
    QString bookPath_;
    BookColumns book_;
    int current_ = 0;
    QHash<QString, int> headerRows_;
    QHash<QString, QString> map_;  // the teacher's own choices
    QListWidget* sheets_;
    QSpinBox* headerRow_;
    QLabel* sheetNote_;
    QTableWidget* preview_;
    QTableWidget* mapping_;
    QComboBox* key_;
    QComboBox* class_;
    QCheckBox* newStudents_;
};

}  // namespace velmora::import
