#pragma once

#include <QDialog>

namespace velmora {

// 关于: the program's name and what it is for, its version, licence and data folder.
class AboutBox : public QDialog {
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace velmora
