/*
 * Shows each chart plan as a live view in a scrolling column and saves all of them as one picture
 * on request. The views and the picture are both made from the stored plans, so saving does not
 * depend on the window's size or scroll position.
 */
#include "outputs/ui/ChartDialog.h"

#include <QChartView>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"
#include "outputs/ui/ChartPictures.h"

namespace velmora {

ChartDialog::ChartDialog(const QList<ChartPlan>& charts, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), charts_(charts), dialogs_(dialogs) {
    setObjectName(QStringLiteral("chartForm"));
    setWindowTitle(QStringLiteral("图表"));
    // Closing deletes the dialog, so it has to be created with new; the referenced UserDialogs
    // must outlive it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    for (const ChartPlan& plan : charts_) {
        // The view takes ownership of the chart that makeChart returns.
        auto* view = new QChartView(makeChart(plan), content);
        view->setObjectName(QStringLiteral("chartView"));
        view->setRenderHint(QPainter::Antialiasing);
        // The minimum height keeps many charts from being squeezed into the window; the column
        // grows and the area scrolls.
        view->setMinimumHeight(420);
        column->addWidget(view);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // The scroll area becomes the owner of content, which was created without a parent.
    scroll->setWidget(content);
    auto* saveButton = new QPushButton(QStringLiteral("保存图片…"), this);
    saveButton->setObjectName(QStringLiteral("chartSave"));
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("chartClose"));
    connect(saveButton, &QPushButton::clicked, this, &ChartDialog::save);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(saveButton);
    row->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addLayout(row);
    resize(1000, charts_.size() > 1 ? 760 : 520);
}

void ChartDialog::save() {
    const QString path = dialogs_.saveFileName(this, QStringLiteral("PNG 图片(*.png)|*.png|SVG 图片(*.svg)|*.svg"), 1,
                                               true, lastSaveName_);
    if (path.isEmpty()) return;
    // Remembered before saving, so the next attempt is offered this name even if the save fails.
    lastSaveName_ = path;
    QString error;
    if (!saveChartsPicture(path, charts_, &error)) dialogs_.message(this, error, kAppTitle, Buttons::Ok, Icon::Exclamation);
}

}  // namespace velmora
