/*
 * Runs the analysis settings dialog on a book file and then checks what reached that file. The
 * spin boxes are found by object name and set directly; confirm() first turns down weights that
 * are all zero, then accepts a corrected set. The result is read back through loadAnalysisSettings
 * and compared as a whole, so the check does not lean on the dialog's own state.
 */
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>

#include "MainWindowFixture.h"
#include "analysis/ui/AnalysisSettingsDialog.h"
#include "exam/AnalysisSettings.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

class AnalysisSettingsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        path = makeSubjectsBook(dir.path(u"初一.vmb"_s), {u"语文"_s}, {QVariantMap{{u"学号"_s, u"1"_s}}});
        open(path);
    }
    QString path;
};

TEST_F(AnalysisSettingsTest, AnalysisSettingsAreKeptInTheBookAndRefusedWhenTheyMakeNoSense) {
    trigger(u"fenxi");
    auto* dialog = find<AnalysisSettingsDialog>(u"analysisSettings");
    ASSERT_NE(dialog, nullptr);
    auto* margin = dialog->findChild<QDoubleSpinBox*>(u"margin"_s);
    EXPECT_EQ(margin->value(), 5);
    for (const char* name : {"weightExcellent", "weightPass", "weightLow", "weightAverage"})
        dialog->findChild<QDoubleSpinBox*>(QLatin1String(name))->setValue(0);
    EXPECT_FALSE(dialog->confirm());
    EXPECT_EQ(dialog->findChild<QLabel*>(u"analysisSettingsError"_s)->text(), u"没有保存：综合分的四个权重不能都是 0。"_s);
    dialog->findChild<QDoubleSpinBox*>(u"weightAverage"_s)->setValue(1);
    margin->setValue(8);
    dialog->findChild<QSpinBox*>(u"places"_s)->setValue(3);
    ASSERT_TRUE(dialog->confirm());
    dialog->close();

    AnalysisSettings saved;
    QString error;
    ASSERT_TRUE(loadAnalysisSettings(path, &saved, &error)) << error.toStdString();
    // Starts from the defaults, so settings the test never touched must also come back unchanged.
    AnalysisSettings expected;
    expected.weightExcellent = expected.weightPass = expected.weightLow = 0;
    expected.weightAverage = 1;
    expected.marginShare = 8;
    expected.progressPlaces = 3;
    EXPECT_EQ(saved, expected);
    // Saving them does not make the book one with 考试设置.
    auto db = Db::open(path, Db::Mode::ReadOnly, nullptr);
    // group_concat folds the matching names into one row, so a second velmora table would lengthen
    // this text and fail the comparison.
    Stmt tables(*db, u"SELECT group_concat(name) FROM sqlite_master WHERE name LIKE 'velmora%'"_s);
    ASSERT_TRUE(tables.next());
    EXPECT_EQ(tables.text(0), u"velmora_analysis"_s);
}

}  // namespace
