#pragma once

#include <QString>

namespace velmora {

struct AppState;

enum class PasswordCheck { Matches, Wrong, Unreadable };

// Compares the entered text with the open book's password. The stored value is read
// afresh, which also refreshes openProtect and editProtect. A plain password of a
// book written before the digest form that matched is replaced by its digest, with
// the same flags; when that cannot be written the book keeps it, and the check still
// matches.
PasswordCheck checkBookPassword(AppState& state, const QString& entered, QString* error = nullptr);

// A first password is taken when both entries are equal and the second is neither
// empty nor "nomima".
bool newPasswordAccepted(const QString& first, const QString& second);

// Changing a password takes two presses of OK: the first keeps the new password,
// the second must repeat it. After a mismatch the first entry is still the one to
// repeat.
class PasswordChange {
public:
    enum class Step { Empty, Repeat, Confirmed, Mismatch };
    Step enter(const QString& newPassword);
    const QString& pending() const { return pending_; }

private:
    QString pending_;
};

}  // namespace velmora
