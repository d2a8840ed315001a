#pragma once

#include <QString>

class QWidget;

namespace velmora {

class UserDialogs;

// A book written by the Jet-era program is shown only once it has become a
// Velmora book. Asks the teacher, converts it under the same name and keeps the
// original beside it. Returns true when path now holds a book to open; on No or
// on a failure (said in a message) nothing has changed.
bool convertBeforeOpening(QWidget* parent, UserDialogs& dialogs, const QString& path);

}  // namespace velmora
