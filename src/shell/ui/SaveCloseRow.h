#pragma once

#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

namespace velmora {

// The 保存 and 关闭 buttons at the bottom right of a report-like window, named
// <prefix>Save and <prefix>Close for the tests; 关闭 closes the window.
template <typename Window>
QHBoxLayout* saveCloseRow(Window* window, const QString& prefix, void (Window::*save)()) {
    auto* saveButton = new QPushButton(QStringLiteral("保存"), window);
    saveButton->setObjectName(prefix + QStringLiteral("Save"));
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), window);
    closeButton->setObjectName(prefix + QStringLiteral("Close"));
    QObject::connect(saveButton, &QPushButton::clicked, window, save);
    QObject::connect(closeButton, &QPushButton::clicked, window, &QWidget::close);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(saveButton);
    row->addWidget(closeButton);
    return row;
}

}  // namespace velmora
