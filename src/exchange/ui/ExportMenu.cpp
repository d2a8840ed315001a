// 导入Excel: the open book goes to a spreadsheet through the companion program,
// which reads the hand-over text from the clipboard.
#include "exchange/ui/ExportMenu.h"

#include <QAction>
#include <QWidget>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include "exchange/HandOver.h"
#include "shell/AppState.h"
#include "shell/ui/Launcher.h"
#include "shell/ui/RoomHost.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

// Settles on a target name, puts the hand-over text on the clipboard and starts tabwell. Only a
// failure to start is reported here; the outcome of the export is shown by tabwell itself.
void exportToSpreadsheet(RoomHost& host) {
    AppState& state = host.state();
    UserDialogs& dialogs = host.dialogs();
    QWidget* owner = host.owner();
    const QString bookPath = state.data1.path();
    QString name;
    for (;;) {
        const QString chosen = dialogs.saveFileName(owner, QStringLiteral("Excel 97-2003 工作表(*.xls)|*.xls|Excel 工作簿(*.xlsx)|*.xlsx"));
        if (chosen.isEmpty()) return;
        name = exportFileName(chosen);
        // Tested after the dialog closes, because the record source of data1 is read further down.
        if (!state.data1.isBound()) return;
        // A file that exists is not accepted as a target: the loop asks again until the name is
        // free or the dialog is cancelled.
        if (!QFileInfo::exists(name)) break;
        dialogs.message(owner, QStringLiteral("文件重名，请另命名！"), kAppTitle);
    }
    // Checked before the clipboard is touched, so a missing companion leaves its contents alone.
    const QString companion = QCoreApplication::applicationDirPath() + QStringLiteral("/tabwell");
    if (!QFileInfo(companion).isExecutable()) {
        dialogs.message(owner,
                          QStringLiteral("找不到导出程序 tabwell（应在 %1 中），无法导出到 Excel。")
                              .arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())),
                          kAppTitle);
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Has to be in place before the start: without arguments tabwell takes its text from here.
    clipboard->setText(handOverText(name, bookPath, state.data1.recordSourceText()));
    if (!host.launcher().startProgram(companion, {}))
        dialogs.message(owner, QStringLiteral("导出程序 tabwell 无法启动。"), kAppTitle);
}

}  // namespace

void addExportCommands(RoomHost& host) {
    // The lambda holds host by reference, so host must live as long as the menu item can be
    // triggered.
    QObject::connect(host.addMenuItem(QStringLiteral("file"), QStringLiteral("Excel"), QStringLiteral("导入Excel(&E)")),
                     &QAction::triggered, host.owner(), [&host] { exportToSpreadsheet(host); });
}

}  // namespace velmora
