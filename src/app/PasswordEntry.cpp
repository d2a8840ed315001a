/*
 * Checks an entered password against the stored one and steers the entry of a new one.
 * checkBookPassword reads the stored value, compares, unlocks the book, and only then replaces a
 * plain password, so a failed replacement cannot change the answer.
 */
#include "app/PasswordEntry.h"

#include "gradebook/EditingLock.h"
#include "gradebook/PasswordDigest.h"
#include "gradebook/Protection.h"
#include "gradebook/Schema.h"
#include "shell/AppState.h"
#include "shell/OpenBook.h"

namespace velmora {

PasswordCheck checkBookPassword(AppState& state, const QString& entered, QString* error) {
    QString stored;
    if (!readProtection(state, state.bookPath, ProtectionMode::Read, &stored, error))
        return PasswordCheck::Unreadable;
    if (!passwordMatches(entered, stored)) return PasswordCheck::Wrong;
    unlockBook(state.bookPath);
    // A failed upgrade leaves the old form in the book; the next match tries again.
    if (isPlainPassword(stored)) upgradePlainPassword(state.bookPath, entered);
    return PasswordCheck::Matches;
}

bool newPasswordAccepted(const QString& first, const QString& second) {
    // kNoPassword is refused as well as the empty text, so it cannot become a real password.
    return first == second && !second.isEmpty() && second != kNoPassword;
}

PasswordChange::Step PasswordChange::enter(const QString& newPassword) {
    if (newPassword.isEmpty()) return Step::Empty;
    if (pending_.isEmpty()) {
        pending_ = newPassword;
        return Step::Repeat;
    }
    // pending_ is kept on a mismatch and cleared on success, so the next change starts with a
    // first entry again.
    if (pending_ != newPassword) return Step::Mismatch;
    pending_.clear();
    return Step::Confirmed;
}

}  // namespace velmora
