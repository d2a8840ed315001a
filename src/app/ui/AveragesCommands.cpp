// 平均分 and 总平分 of the main window.
#include "app/Averages.h"
#include "app/ui/MainWindow.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"
#include "gradebook/ChangeLog.h"

namespace velmora {

namespace {

const QString kOverallTitle = QStringLiteral("总平");

QString askPercentage(MainWindow& window, const QString& part, const QString& defaultText) {
    return window.dialogs().inputBox(&window, part + QStringLiteral("\r\n在总平中占%"),
                                     kOverallTitle, defaultText);
}

}  // namespace

void MainWindow::computeAverages() {
    ChangeLog::Operation op(state().data1.db(), QStringLiteral("平均分"));
    computeRegularAverages(state().data1);
}

void MainWindow::computeOverallMarks() {
    const QString regular = askPercentage(*this, QStringLiteral("平时平均"), QStringLiteral("30"));
    const QString midTerm = askPercentage(*this, QStringLiteral("中期"), QStringLiteral("30"));
    const QString final = askPercentage(*this, QStringLiteral("期末"), QStringLiteral("40"));
    const OverallWeights weights = readWeights(regular, midTerm, final);
    if (!weightsAddUp(weights)) {
        dialogs().message(
            this,
            QStringLiteral("平时平均、中期、期末三者百分率总和不等于100%,输入无效，请重新输入"),
            QStringLiteral("总平百分率"));
        return;
    }
    if (regular.isEmpty() || midTerm.isEmpty() || final.isEmpty()) return;
    ChangeLog::Operation op(state().data1.db(), QStringLiteral("总平分"));
    const PassResult result = velmora::computeOverallMarks(state().data1, weights);
    for (const QString& name : result.lacking)
        dialogs().message(this, name + QStringLiteral("同学无 平时平均 或中期 或期末成绩"),
                          QStringLiteral("ruridovu"));
}

}  // namespace velmora
