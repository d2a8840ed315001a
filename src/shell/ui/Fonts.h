#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace velmora {

// The named Windows fonts first, then the CJK fonts Debian ships, so Chinese text
// renders everywhere.
QFont songFont(double pointSize, bool bold = false);      // 宋体
QFont zhongSongFont(double pointSize, bool bold = false); // 华文中宋
// A font whose Chinese characters are exactly twice as wide as its Latin ones,
// which the report columns need to line up.
QFont reportFont(double pointSize);

inline int twips(int value) { return (value + 7) / 15; }

// Names a control and puts it where the window layout gives it, in twips.
inline void placeTwips(QWidget* w, const QString& name, int left, int top, int width, int height) {
    w->setObjectName(name);
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

}  // namespace velmora
