/*
 * Tracks one window of each kind and carries a report text to the window that shows it. form3()
 * and xjForm() create on demand through makeWindow(), whereas the getters for open windows never
 * create. The tracking pointers are cleared as soon as a window closes or the dialog finishes,
 * ahead of its deferred deletion.
 */
#include "reports/ui/ReportWindows.h"

#include "reports/ui/ReportWindow.h"
#include "reports/ui/SubtotalDialog.h"
#include "shell/ui/RoomHost.h"

namespace velmora {

ReportWindows::ReportWindows(RoomHost& host) : QObject(host.owner()), host_(host), owner_(*host.owner()) {}

ReportWindow* ReportWindows::makeWindow(bool statistics) {
    const auto kind = statistics ? ReportWindowKind::Statistics : ReportWindowKind::Subtotals;
    auto* window = new ReportWindow(kind, host_, &owner_);
    QPointer<ReportWindow>& slot = statistics ? form3_ : xjForm_;
    // A closed window is on its way out; the next use makes a new one.
    connect(window, &ReportWindow::closed, this, [&slot, window] {
        // A QPointer resets itself only on destruction, which follows later; the comparison keeps
        // a late close from dropping a newer window.
        if (slot == window) slot = nullptr;
    });
    if (statistics)
        connect(window, &ReportWindow::subtotalRequested, this, &ReportWindows::showSubtotalDialog);
    slot = window;
    return window;
}

ReportWindow& ReportWindows::form3() {
    return form3_ ? *form3_ : *makeWindow(true);
}

ReportWindow& ReportWindows::xjForm() {
    return xjForm_ ? *xjForm_ : *makeWindow(false);
}

ReportWindow* ReportWindows::openForm3() const {
    return form3_;
}

ReportWindow* ReportWindows::openXjForm() const {
    return xjForm_;
}

SubtotalDialog* ReportWindows::openSubtotalDialog() const {
    return form8_;
}

void ReportWindows::showAnalysis(const QString& text) {
    ReportWindow& window = form3();
    window.showReport(text);
    window.setButtonEnabled(kTotalKey, true);
}

void ReportWindows::showSubtotals(const QString& text) {
    xjForm().showReport(text);
    // Uses the pointer, not form3(), which would create a window just to disable its buttons.
    if (form3_) {
        form3_->setButtonEnabled(kTotalKey, false);
        form3_->setButtonEnabled(kSubtotalKey, false);
    }
}

void ReportWindows::showSubtotalDialog() {
    if (!form8_) {
        form8_ = new SubtotalDialog(host_.state(), host_.dialogs(), *this, &owner_);
        form8_->centreOn(form3_ ? static_cast<QWidget*>(form3_) : &owner_);
        // However the dialog ends (取消, 确定, the close box, Esc), its groups go with it.
        connect(form8_, &QDialog::finished, form8_, &QObject::deleteLater);
        connect(form8_, &QDialog::finished, this, [this] { form8_ = nullptr; });
    }
    // An open dialog is reused, so its ticks and groups survive a second request.
    form8_->show();
    form8_->raise();
    form8_->activateWindow();
}

}  // namespace velmora
