#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

namespace velmora {

// The report windows' toolbar images, drawn rather than shipped: one per button key
// ("save", "heji", "exit", "qinchu", "xiaoji").
QIcon reportButtonIcon(const QString& key);

// The decoration at the right end of the report windows' toolbar.
class ToolbarPicture : public QWidget {
public:
    explicit ToolbarPicture(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The group subtotal window's background: a faint ruled page.
void paintSubtotalBackground(QWidget* widget);

}  // namespace velmora
