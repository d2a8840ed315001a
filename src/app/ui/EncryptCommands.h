#pragma once

#include <QPixmap>
#include <QString>
#include <functional>

namespace velmora {

class MainWindow;

// 设置 → 加密成绩册…, and the window as the source of passwords for encrypted books.
void installEncryptCommands(MainWindow& window);
// What the window does before the next try after wrong passwords (it waits the
// seconds given); tests record the seconds instead.
void setPasswordWait(MainWindow& window, std::function<void(int)> wait);
// The lock beside the book's name, shown while the open book is encrypted.
void updateLockMark(MainWindow& window);
QPixmap lockPicture(int height);
// What the dialog says before a book is encrypted: what it protects, what not, and
// that a forgotten password cannot be recovered.
QString encryptionWarningText();

}  // namespace velmora
