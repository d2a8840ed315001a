#pragma once

#include <QString>

namespace velmora {

// Work factor of new password digests (PBKDF2 with HMAC-SHA-256).
inline constexpr int kPasswordIterations = 600000;

// The digest text of a password: "pbkdf2-sha256$<iterations>$<salt>$<hash>", salt
// (16 random bytes) and hash in base64, made from the password with surrounding
// blanks removed. Every call draws a new salt. Empty when the random source or the
// hash function fails.
QString passwordDigest(const QString& password, int iterations = kPasswordIterations);

// The work factor that writing a protection record uses: kPasswordIterations, unless
// a test has lowered it with ScopedPasswordIterations.
int passwordIterations();

// Lets tests write protection records quickly; the program never uses it.
class ScopedPasswordIterations {
public:
    explicit ScopedPasswordIterations(int iterations);
    ~ScopedPasswordIterations();
    ScopedPasswordIterations(const ScopedPasswordIterations&) = delete;
    ScopedPasswordIterations& operator=(const ScopedPasswordIterations&) = delete;

private:
    int previous_;
};

// A well-formed digest text (the stored value, trimmed).
bool isPasswordDigest(const QString& stored);

// A password stored as itself by books written before the digest form: a trimmed
// value of at most 10 characters other than "nomima".
bool isPlainPassword(const QString& stored);

// Whether the entered text, trimmed, is the password stored as a digest (checked
// with the digest's own iteration count and salt) or as a plain password. Never
// true for "nomima" or for a value of neither form.
bool passwordMatches(const QString& entered, const QString& stored);

}  // namespace velmora
