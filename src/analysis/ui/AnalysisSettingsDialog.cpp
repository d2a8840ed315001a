/*
 * Shows the open book's analysis settings in a form and writes them back when the user confirms.
 * The constructor loads the settings into the fields, and confirming builds a new settings value
 * from the fields and saves it to the same book. The dialog is accepted only when the save
 * succeeds; otherwise the reason appears in a label and the entries stay as typed.
 */
#include "analysis/ui/AnalysisSettingsDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "exam/AnalysisSettings.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// The range and decimals are set here, before the caller sets a value, because the box clamps and
// rounds whatever it is given: with 2 decimals 0.333 becomes 0.33, and confirming saves that. The
// object name lets findChild reach the field.
QDoubleSpinBox* spinBox(const QString& name, double top, double step, int decimals, const QString& suffix, QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, top);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    return box;
}

}  // namespace

AnalysisSettingsDialog::AnalysisSettingsDialog(RecordSet& records, QWidget* parent)
    : QDialog(parent), records_(records) {
    setObjectName(QStringLiteral("analysisSettings"));
    setWindowTitle(QStringLiteral("分析设置"));
    AnalysisSettings s;
    // The result is not checked: with no open book the fields simply show the values a new
    // AnalysisSettings starts with.
    if (records_.db()) loadAnalysisSettings(*records_.db(), &s, nullptr);

    auto* composite = new QGroupBox(QStringLiteral("班级对比的综合分：各项的权重"), this);
    auto* weights = new QFormLayout(composite);
    // names, values and weights_ run in parallel, and confirm reads weights_ by the same
    // positions, so a change of order has to be made in all of them.
    const std::pair<const char*, const char16_t*> names[] = {{"weightExcellent", u"优秀率"},
                                                             {"weightPass", u"及格率"},
                                                             {"weightLow", u"1 - 低分率"},
                                                             {"weightAverage", u"平均分 ÷ 满分"}};
    const double values[] = {s.weightExcellent, s.weightPass, s.weightLow, s.weightAverage};
    for (int i = 0; i < 4; ++i) {
        weights_[i] = spinBox(QLatin1String(names[i].first), 100, 0.05, 2, QString(), composite);
        weights_[i]->setValue(values[i]);
        weights->addRow(QString::fromUtf16(names[i].second), weights_[i]);
    }

    auto* lists = new QGroupBox(QStringLiteral("重点学生与进步分析"), this);
    auto* form = new QFormLayout(lists);
    margin_ = spinBox(QStringLiteral("margin"), 100, 1, 1, QStringLiteral(" % 满分"), lists);
    margin_->setValue(s.marginShare);
    form->addRow(QStringLiteral("临界生：低于优秀线或及格线不超过"), margin_);
    top_ = spinBox(QStringLiteral("top"), 100, 1, 1, QStringLiteral(" %"), lists);
    top_->setValue(s.topShare);
    form->addRow(QStringLiteral("优秀生：总分在年级前"), top_);
    bottom_ = spinBox(QStringLiteral("bottom"), 100, 1, 1, QStringLiteral(" %"), lists);
    bottom_->setValue(s.bottomShare);
    form->addRow(QStringLiteral("学困生：总分在年级后"), bottom_);
    places_ = new QSpinBox(lists);
    places_->setObjectName(QStringLiteral("places"));
    places_->setRange(0, 1000000);
    // Qt shows this text in place of the minimum, so 0 reads as automatic while the value saved is
    // still 0.
    places_->setSpecialValueText(QStringLiteral("自动（年级人数的 5%）"));
    places_->setSuffix(QStringLiteral(" 名"));
    places_->setValue(s.progressPlaces);
    form->addRow(QStringLiteral("进步、退步：年级名次变化至少"), places_);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("analysisSettingsError"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #b00000"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // OK goes through confirm instead of straight to accept, so a failed save leaves the dialog
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (confirm()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(composite);
    layout->addWidget(lists);
    layout->addWidget(new QLabel(QStringLiteral("这些设置保存在当前成绩册中，年级分析都按它们计算。"), this));
    layout->addWidget(error_);
    layout->addWidget(buttons);
}

bool AnalysisSettingsDialog::confirm() {
    // Starts from defaults, not from the settings loaded earlier. A setting added without a field
    // here would be saved with its default over the book's own value.
    AnalysisSettings s;
    s.weightExcellent = weights_[0]->value();
    s.weightPass = weights_[1]->value();
    s.weightLow = weights_[2]->value();
    s.weightAverage = weights_[3]->value();
    s.marginShare = margin_->value();
    s.topShare = top_->value();
    s.bottomShare = bottom_->value();
    s.progressPlaces = places_->value();
    QString why;
    // The order matters: the later branches dereference the database, so it is tested for null
    // first, and saving is tried only once the book is known to be writable. Any branch that does
    // not return leaves its reason in why for the label.
    if (!records_.db()) why = QStringLiteral("没有打开成绩册。");
    else if (records_.db()->readOnly() || !mayWrite(records_.path()))
        why = QStringLiteral("成绩册文件“%1”是只读的。").arg(QFileInfo(records_.path()).fileName());
    else if (saveAnalysisSettings(*records_.db(), s, &why)) {
        // Removes the message of an earlier failed attempt.
        error_->clear();
        return true;
    }
    error_->setText(QStringLiteral("没有保存：%1").arg(why));
    return false;
}

}  // namespace velmora
