/*
 * Makes salted password digests and checks an entered password against what a book stores, which
 * may be a digest or a short plain password. passwordDigest writes scheme, iterations, salt and
 * hash joined by $, and parseDigest reads the same four parts back. passwordMatches repeats the
 * derivation with the stored salt and count, so digests made with different counts keep working.
 */
#include "gradebook/PasswordDigest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <atomic>

#include "gradebook/Schema.h"

namespace velmora {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;  // SHA-256
// Length tells the two stored forms apart: the scheme name alone has 13 characters, so no digest
// can pass for a plain password.
constexpr int kPlainPasswordMax = 10;
// A book is a file from anywhere: a digest asking for more work than this would
// only make the login hang, so it matches nothing.
constexpr int kMostIterations = 10000000;

// Shared by the whole process, hence atomic. Checking a password does not read it.
std::atomic<int> iterationsInUse{kPasswordIterations};

struct Digest {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool decodeBase64(const QString& text, QByteArray* out) {
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without an error, so an empty salt or hash has to be refused separately.
    if (!decoded || decoded.decoded.isEmpty()) return false;
    *out = std::move(decoded.decoded);
    return true;
}

// On false the digest may be partly filled and must not be used. Base64 never contains $, so a
// well-formed digest splits into exactly four parts.
bool parseDigest(const QString& text, Digest* digest) {
    const QStringList parts = text.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    // At most nine digits, so the largest value, 999999999, still fits an int before it is held
    // against kMostIterations.
    static const QRegularExpression count(QStringLiteral("^[1-9][0-9]{0,8}$"));
    if (!count.match(parts[1]).hasMatch()) return false;
    digest->iterations = parts[1].toInt();
    return digest->iterations <= kMostIterations && decodeBase64(parts[2], &digest->salt) &&
           decodeBase64(parts[3], &digest->hash) && digest->hash.size() == kHashBytes;
}

QByteArray pbkdf2(const QString& password, const QByteArray& salt, int iterations) {
    // Trimming here serves both making and checking a digest. Changing it, or the UTF-8 encoding,
    // would stop stored digests from matching.
    QByteArray secret = password.trimmed().toUtf8();
    QByteArray hash(kHashBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                                        reinterpret_cast<const unsigned char*>(salt.constData()),
                                        int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                                        reinterpret_cast<unsigned char*>(hash.data()));
    OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    return ok == 1 ? hash : QByteArray();
}

// Compares without stopping at the first differing byte, so the time taken tells
// nothing about how much of a guess was right.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

}  // namespace

// A fresh salt makes two digests of one password differ, so they cannot be compared as text. An
// empty result means failure and must not be stored. A count above kMostIterations would give a
// digest that parseDigest refuses.
QString passwordDigest(const QString& password, int iterations) {
    if (iterations < 1) return QString();
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        return QString();
    const QByteArray hash = pbkdf2(password, salt, iterations);
    if (hash.isEmpty()) return QString();
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

int passwordIterations() {
    return iterationsInUse.load();
}

// The exchange sets the new count and fetches the old in one step; nested scopes must end in
// reverse order to restore it properly.
ScopedPasswordIterations::ScopedPasswordIterations(int iterations)
    : previous_(iterationsInUse.exchange(iterations)) {}

ScopedPasswordIterations::~ScopedPasswordIterations() {
    iterationsInUse.store(previous_);
}

bool isPasswordDigest(const QString& stored) {
    Digest digest;
    return parseDigest(stored.trimmed(), &digest);
}

bool isPlainPassword(const QString& stored) {
    const QString text = stored.trimmed();
    return text.size() <= kPlainPasswordMax && text != kNoPassword;
}

bool passwordMatches(const QString& entered, const QString& stored) {
    const QString text = stored.trimmed();
    if (isPlainPassword(text)) {
        const QString typed = entered.trimmed();
        // Sizes are doubled because a UTF-16 unit takes two bytes: abc is compared as 6 bytes,
        // with regard to case.
        return sameBytes(QByteArray(reinterpret_cast<const char*>(typed.utf16()), typed.size() * 2),
                         QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    }
    Digest digest;
    if (!parseDigest(text, &digest)) return false;
    const QByteArray hash = pbkdf2(entered, digest.salt, digest.iterations);
    return !hash.isEmpty() && sameBytes(hash, digest.hash);
}

}  // namespace velmora
