#pragma once

#include <QList>
#include <QObject>
#include <functional>

#include "outputs/Charts.h"
#include "outputs/ui/PrintDocument.h"
#include "shell/ui/ReportButtons.h"

class QAction;
class QHBoxLayout;
class QToolBar;
class QWidget;

namespace velmora {

class UserDialogs;

// The 图表 and 打印/PDF commands of a report window. The window says what it
// shows (charts and the print source, asked for at the moment of the command);
// a chart once made is printed on a page of its own after the text.
class ReportOutputs : public QObject, public ReportButtons {
    Q_OBJECT
public:
    ReportOutputs(QWidget* window, UserDialogs& dialogs, Charts charts, Source source);

    QAction* chartAction() const { return chart_; }
    QAction* printAction() const { return print_; }
    // As tool buttons at the end of a report window's toolbar; the toolbar's own
    // actions (the described buttons) stay as they are.
    void addToToolbar(QToolBar* toolbar) override;
    // As push buttons in a row of buttons, from position index on.
    void addToRow(QHBoxLayout* row, int index) override;

    void showCharts();
    void showPrint();

private:
    QWidget* window_;
    UserDialogs& dialogs_;
    Charts charts_;
    Source source_;
    QAction* chart_;
    QAction* print_;
    bool chartMade_ = false;
};

// The toolbar pictures of the two buttons.
QIcon chartButtonIcon();
QIcon printButtonIcon();

}  // namespace velmora
