/*
 * Walks the report windows through one continuous session and saves a picture at each stage:
 * totals in Form3, groups being built in the subtotal dialog, then the subtotal window and its own
 * totals. At the end the table is refilled with eleven columns to show the dialog when some cannot
 * be grouped. Each stage needs the state left by the one before, so the steps cannot be reordered.
 */
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "ReportFixture.h"
#include "reports/ui/SubtotalDialog.h"

using namespace velmora;
using namespace velmora::test;

// Pictures of the report windows for a person to look at: written only when
// VELMORA_SHOTS names a folder.
TEST_F(ReportWindowTest, Screenshots) {
    const QString folder = qEnvironmentVariable("VELMORA_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set VELMORA_SHOTS to a folder to write the pictures";
    QDir().mkpath(folder);
    const auto shoot = [&](QWidget* w, const QString& name) {
        EXPECT_TRUE(w->grab().save(QDir(folder).filePath(name)));
    };
    const auto shootBottom = [&](ReportWindow& w, const QString& name) {
        QScrollBar* bar = w.textBox()->verticalScrollBar();
        bar->setValue(bar->maximum());
        shoot(&w, name);
        // Back to the top, so that a later picture of the same window does not start at the end.
        bar->setValue(0);
    };

    analyseThreeClasses();
    press(form3(), kTotalKey);
    shoot(&form3(), QStringLiteral("form3-totals.png"));
    shootBottom(form3(), QStringLiteral("form3-totals-end.png"));

    press(form3(), kSubtotalKey);
    SubtotalDialog* form8 = reports().openSubtotalDialog();
    for (int entry : {0, 2}) form8->columnList()->item(entry)->setCheckState(Qt::Checked);
    form8->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    form8->columnList()->item(1)->setCheckState(Qt::Checked);
    form8->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    // Building a group clears the ticks, so the picture shows two finished groups and a third
    // being chosen.
    form8->columnList()->item(0)->setCheckState(Qt::Checked);
    shoot(form8, QStringLiteral("form8.png"));
    form8->findChild<QPushButton*>(QStringLiteral("Command4"))->click();

    ReportWindow& xj = reports().xjForm();
    shoot(&xj, QStringLiteral("xjform.png"));
    shootBottom(xj, QStringLiteral("xjform-end.png"));
    press(xj, kTotalKey);
    shoot(&xj, QStringLiteral("xjform-totals.png"));

    press(xj, kExitKey);
    for (int c = 0; c < 11; ++c)
        putSingleColumn(state->report, c, QStringLiteral("%1班").arg(c + 1), kToday,
                        classMarks(QStringLiteral("甲"), 3, 70));
    showAnalysis();
    // Confirming the groups above locked 小计 in Form3, which has stayed open since; without this
    // the key could not open the dialog.
    form3().setButtonEnabled(kSubtotalKey, true);
    press(form3(), kSubtotalKey);
    shoot(reports().openSubtotalDialog(), QStringLiteral("form8-more-columns.png"));
}
