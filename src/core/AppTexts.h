#pragma once

#include <QString>

namespace velmora {

// Texts every part of the program shows, kept in the lowest folder so that the
// analyses and the reports need nothing from the program above them.
inline const QString kAppTitle = QStringLiteral("Velmora");
inline const QString kEditProtectedMessage =
    QStringLiteral("此成绩册的编辑受密码保护，请在文件菜单中先登录！");

}  // namespace velmora
