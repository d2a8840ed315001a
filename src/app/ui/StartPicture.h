#pragma once

#include <QIcon>
#include <QWidget>

namespace velmora {

// The picture that covers the empty window until a book is opened or created.
class StartPicture : public QWidget {
public:
    explicit StartPicture(QWidget* parent = nullptr) : QWidget(parent) {}
    static QIcon icon();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmora
