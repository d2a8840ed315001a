/*
 * Shows a finished report text in a resizable read-only window and saves it to a file the user
 * picks. The constructor keeps the text as given in text_ and hands the box a copy with plain line
 * feeds; save() encodes text_, so the displayed copy never reaches the file.
 */
#include "reports/ui/OverviewWindow.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Files.h"
#include "stats/TextForms.h"
#include "shell/AppState.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/SaveCloseRow.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

OverviewWindow::OverviewWindow(const QString& text, UserDialogs& dialogs, QWidget* owner)
    : QWidget(owner), text_(text), dialogs_(dialogs) {
    setObjectName(QStringLiteral("overviewForm"));
    setWindowTitle(QStringLiteral("成绩概况"));
    setWindowFlags(Qt::Window);
    // The window deletes itself on close, so it must be made with new.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QPlainTextEdit(this);
    box->setObjectName(QStringLiteral("overviewText"));
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setFont(reportFont(11));
    box->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QHBoxLayout* buttons = saveCloseRow(this, QStringLiteral("overview"), &OverviewWindow::save);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons);
    resize(1000, 600);
}

void OverviewWindow::save() {
    // .xlsx and PDF join here once those outputs exist; the text is what all reports save.
    const QString path = dialogs_.saveFileName(this, QStringLiteral("文本文件(*.txt)|*.txt"), 1, true, lastSaveName_);
    if (path.isEmpty()) return;
    // Kept before the write, so after a failed save the dialog is given the same name next time.
    lastSaveName_ = path;
    const QByteArray bytes = savedReportBytes(text_);
    if (!writeWholeFile(path, bytes, nullptr))
        dialogs_.message(this, QStringLiteral("存盘失败：%1").arg(path), kAppTitle);
}

}  // namespace velmora
