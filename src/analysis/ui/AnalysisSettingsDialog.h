#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace velmora {

class RecordSet;

// 分析设置: the 综合分 weights, the 临界生 margin, the shares of 优秀生 and 学困生
// and the places that count as 进步/退步, kept in the open book. The year-group
// analyses use them; velmora-report's options override them.
class AnalysisSettingsDialog : public QDialog {
    Q_OBJECT
public:
    AnalysisSettingsDialog(RecordSet& records, QWidget* parent = nullptr);

    // Reads, checks and saves; false leaves the dialog open with the reason shown.
    bool confirm();

private:
    RecordSet& records_;
    QDoubleSpinBox* weights_[4];
    QDoubleSpinBox* margin_;
    QDoubleSpinBox* top_;
    QDoubleSpinBox* bottom_;
    QSpinBox* places_;
    QLabel* error_;
};

}  // namespace velmora
