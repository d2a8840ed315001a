#pragma once

#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPrintPreviewDialog;
class QWidget;

namespace velmora {

class UserDialogs;

// What the preview shows and the 保存为PDF button writes.
struct PrintJob {
    std::function<void(QPagedPaintDevice&)> pageLayout;
    std::function<int(QPagedPaintDevice&)> paint;
    std::function<bool(const QString& path, QString* error)> writePdf;
};

// Qt's print preview of the job, with a 保存为PDF button beside its print button.
// Opened without blocking; it deletes itself when closed.
QPrintPreviewDialog* showPrintPreview(QWidget* parent, UserDialogs& dialogs, const PrintJob& job);

}  // namespace velmora
