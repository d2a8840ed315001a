#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace velmora {

struct AppState;
class ReportWindow;
class SubtotalDialog;
class RoomHost;

// The report windows of one main window, where the analyses reach them. Each window
// exists from its first use until it is closed; the next use makes a new one, with
// every toolbar button enabled and the save dialog's last name forgotten.
class ReportWindows : public QObject {
    Q_OBJECT
public:
    explicit ReportWindows(RoomHost& host);

    // `Form3`, the statistics report window (made, not yet shown, when none is open).
    ReportWindow& form3();
    // `xjForm`, the group subtotal window.
    ReportWindow& xjForm();
    // The open windows, or nullptr.
    ReportWindow* openForm3() const;
    ReportWindow* openXjForm() const;
    SubtotalDialog* openSubtotalDialog() const;

    // What an analysis does when it has filled its column: Form3 shown (brought
    // forward) with the text, and its 合计 enabled.
    void showAnalysis(const QString& text);
    // What 确定 of the subtotal dialog does: xjForm shown with the text, Form3's 合计
    // and 小计 disabled until Form3 is closed.
    void showSubtotals(const QString& text);
    // `Form8`, centred on Form3, without blocking; brought forward when open.
    void showSubtotalDialog();

private:
    ReportWindow* makeWindow(bool statistics);

    RoomHost& host_;
    QWidget& owner_;
    QPointer<ReportWindow> form3_;
    QPointer<ReportWindow> xjForm_;
    QPointer<SubtotalDialog> form8_;
};

}  // namespace velmora
