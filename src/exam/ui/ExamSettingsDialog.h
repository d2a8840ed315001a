#pragma once

#include <QDialog>
#include <functional>

#include "assign/Scheme.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace velmora {

class ExamOverlay;
class RecordSet;
struct ExamSettings;

// 考试设置: the exam's name and date, full marks and thresholds per subject, the
// rules for statuses and half marks, and the grade letters, all kept in the open
// book. A refusal is shown in the dialog, naming the field; nothing is saved then.
class ExamSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // pickBook, when given, asks for another book to copy the settings from (empty: cancelled);
    // pickTable, for a school's own 等级赋分 scheme table.
    ExamSettingsDialog(RecordSet& records, ExamOverlay& overlay, QWidget* parent = nullptr,
                       std::function<QString()> pickBook = {}, std::function<QString()> pickTable = {});

    // Reads, checks and saves; false leaves the dialog open with the reason shown.
    bool confirm();
    // Fills the form from another book's 考试设置 (the next class, the next exam): full marks
    // and lines of the subjects this book has too. Nothing is saved until 确定.
    bool copyFrom(const QString& bookPath, QString* error);
    // Reads a school's own scheme table (the columns of the shipped one) and offers its
    // schemes in the chooser, the first chosen; kept in the book on 确定. A table that
    // does not add up or whose bands overlap is refused by its row, and nothing changes.
    bool readSchemeFile(const QString& path, QString* error);

private:
    void fill(const ExamSettings& settings);
    bool saveSettings(const ExamSettings& settings, QString* error);

    RecordSet& records_;
    ExamOverlay& overlay_;
    QLineEdit* name_;
    QLineEdit* date_;
    QLineEdit* shares_[4];
    QTableWidget* subjects_;
    QRadioButton* voidedSat_;
    QRadioButton* voidedAbsent_;
    QCheckBox* halfMarks_;
    QCheckBox* hideRanks_;
    QComboBox* gradeMode_;
    QLineEdit* letterShares_;
    QLineEdit* rankShares_;
    QComboBox* assignScheme_;
    QList<Scheme> newSchemes_;  // read from a file, kept in the book on 确定
    QLabel* error_;
};

}  // namespace velmora
