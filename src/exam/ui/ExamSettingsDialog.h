#pragma once

#include <QDialog>
#include <functional>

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
    // pickBook, when given, asks for another book to copy the settings from (empty: cancelled).
    ExamSettingsDialog(RecordSet& records, ExamOverlay& overlay, QWidget* parent = nullptr,
                       std::function<QString()> pickBook = {});

    // Reads, checks and saves; false leaves the dialog open with the reason shown.
    bool confirm();
    // Fills the form from another book's 考试设置 (the next class, the next exam): full marks
    // and lines of the subjects this book has too. Nothing is saved until 确定.
    bool copyFrom(const QString& bookPath, QString* error);

private:
    void fill(const ExamSettings& settings);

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
    QLabel* error_;
};

}  // namespace velmora
