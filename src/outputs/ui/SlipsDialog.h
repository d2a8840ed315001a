#pragma once

#include <QDialog>
#include <QList>

#include "outputs/Slips.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace velmora {

class RecordSet;
class UserDialogs;

// 打印成绩条: what each slip shows besides the student's own marks, how many to a
// page, and where they go (PDF, a spreadsheet, the printer).
class SlipsDialog : public QDialog {
    Q_OBJECT
public:
    SlipsDialog(RecordSet& records, QList<int> selectedRows, UserDialogs& dialogs, QWidget* parent = nullptr);

    SlipOptions options() const;
    // The slips as the dialog stands; false (after telling the teacher) when there are none.
    bool slips(SlipSet* set);
    void savePdf();
    void saveXlsx();
    void preview();

private:
    void save(const QString& filter, bool xlsx);

    RecordSet& records_;
    QList<int> selected_;
    UserDialogs& dialogs_;
    bool hideRanks_ = false;
    QCheckBox* average_;
    QCheckBox* letters_;
    QCheckBox* lost_;
    QCheckBox* rank_;
    QCheckBox* onlySelected_;
    QRadioButton* onePerPage_;
    QString lastSaveName_;
};

}  // namespace velmora
