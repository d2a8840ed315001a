/*
 * Opens Qt's preview dialog on a high-resolution printer and fills it through the callbacks of a
 * PrintJob. The dialog outlives the call, so the callbacks are copied into its connections, while
 * the UserDialogs object is held by reference and must live as long as the preview.
 */
#include "outputs/ui/PrintPreview.h"

#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

QPrintPreviewDialog* showPrintPreview(QWidget* parent, UserDialogs& dialogs, const PrintJob& job) {
    auto* printer = new QPrinter(QPrinter::HighResolution);
    job.pageLayout(*printer);
    auto* preview = new QPrintPreviewDialog(printer, parent);
    preview->setObjectName(QStringLiteral("printPreview"));
    preview->setWindowTitle(QStringLiteral("打印预览"));
    preview->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog does not own a printer passed to it; it is deleted only when the dialog's own
    // destructor has finished.
    QObject::connect(preview, &QObject::destroyed, [printer] { delete printer; });
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview,
                     [paint = job.paint](QPrinter* p) { paint(*p); });
    if (auto* toolbar = preview->findChild<QToolBar*>()) {
        QAction* pdf = toolbar->addAction(QStringLiteral("保存为PDF"));
        pdf->setObjectName(QStringLiteral("savePdf"));
        QObject::connect(pdf, &QAction::triggered, preview, [preview, &dialogs, write = job.writePdf] {
            const QString path = dialogs.saveFileName(preview, QStringLiteral("PDF 文件(*.pdf)|*.pdf"), 1, true);
            // An empty path means that no file was chosen.
            if (path.isEmpty()) return;
            QString error;
            if (!write(path, &error)) dialogs.message(preview, error, kAppTitle, Buttons::Ok, Icon::Exclamation);
        });
    }
    preview->resize(1100, 760);
    preview->open();
    return preview;
}

}  // namespace velmora
